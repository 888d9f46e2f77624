// The kinds of file that are refused as input, and names shown in messages.
#include "shell/Files.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The byte as four characters, a backslash, x and two upper-case hex digits: 0xFF gives \xFF, 0x0A
// gives \x0A.
std::string Hex(unsigned char byte) {
    const char* const digits = "0123456789ABCDEF";
    return {'\\', 'x', digits[byte >> 4], digits[byte & 15]};
}

// The length of the UTF-8 sequence at the start of `text`: 1 to 4, or 0 when its first byte
// does not start one (a stray continuation byte, an overlong form, a surrogate, a sequence cut
// short or one beyond U+10FFFF).
size_t SequenceLength(std::string_view text) {
    // The text must hold at least one byte; ShownName calls this only while its name is not empty.
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) return 1;
    size_t length = 0;
    // Only the second byte's range narrows: after E0 it starts at A0 (no overlong form), after ED
    // it ends at 9F (no surrogate), after F0 it starts at 90, after F4 it ends at 8F (nothing
    // beyond U+10FFFF). C0, C1 and F5 to FF never lead.
    unsigned char low = 0x80, high = 0xBF; // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text is refused, so each of its bytes is later shown
    // as \xHH.
    if (text.size() < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // For example E0 80 80 fails here: its second byte 0x80 lies below A0, so the lead byte is
        // refused.
        if (byte < (i == 1 ? low : 0x80) || byte > (i == 1 ? high : 0xBF)) return 0;
    }
    return length;
}

// Character and block devices are both called a device; any other kind that is not a regular file
// gets the general sentence.
std::string KindOf(mode_t mode) {
    if (S_ISREG(mode)) return {};
    if (S_ISDIR(mode)) return "it is a folder";
    if (S_ISFIFO(mode)) return "it is a named pipe";
    if (S_ISSOCK(mode)) return "it is a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device";
    return "it is not a regular file";
}

} // namespace

std::string ShownName(std::string_view name) {
    std::string shown;
    while (!name.empty()) {
        const size_t length = SequenceLength(name);
        const auto first = static_cast<unsigned char>(name[0]);
        // Only the refused byte is skipped, so the byte after it is tried again as the start of a
        // sequence.
        if (length == 0) {
            shown += Hex(first);
            name.remove_prefix(1);
            continue;
        }
        // The backslash and the control tests can only match a one-byte sequence, since each byte
        // they test lies below 0x80.
        if (first == '\\')
            shown += "\\\\";
        else if (first == '\n')
            shown += "\\n";
        else if (first == '\t')
            shown += "\\t";
        else if (first == '\r')
            shown += "\\r";
        else if (first < 0x20 || first == 0x7F)
            shown += Hex(first);
        // The C1 controls, U+0080 to U+009F, by their two bytes.
        else if (first == 0xC2 && static_cast<unsigned char>(name[1]) < 0xA0)
            shown += Hex(first) + Hex(static_cast<unsigned char>(name[1]));
        else
            shown += name.substr(0, length);
        name.remove_prefix(length);
    }
    return shown;
}

std::string NotARegularFile(const std::string& path) {
    struct stat info {};
    // stat follows links, so a link to a regular file gives empty. A path it cannot stat also
    // gives empty, leaving the opening to report why.
    if (stat(path.c_str(), &info) != 0) return {};
    return KindOf(info.st_mode);
}

int OpenInputFile(const std::string& path, std::string& why) {
    // Without O_NONBLOCK opening a pipe waits for a writer; it is refused once open.
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0) {
        why = std::strerror(errno);
        return -1;
    }
    struct stat info {};
    why = fstat(descriptor, &info) != 0 ? std::strerror(errno) : KindOf(info.st_mode);
    // Clearing the status flags drops O_NONBLOCK, so later reads of the regular file wait as
    // usual.
    if (why.empty() && fcntl(descriptor, F_SETFL, 0) != 0) why = std::strerror(errno);
    if (why.empty()) return descriptor;
    // On every refusal the descriptor is closed here; the caller only owns one that is returned.
    close(descriptor);
    return -1;
}

std::string WritesOverInput(const std::string& output, const std::vector<std::string>& inputs) {
    struct stat written {};
    // An output that does not exist yet, or is not a regular file, overwrites nothing and is never
    // refused.
    if (stat(output.c_str(), &written) != 0 || !S_ISREG(written.st_mode)) return {};
    for (const std::string& input : inputs) {
        struct stat read {};
        if (stat(input.c_str(), &read) == 0 && read.st_dev == written.st_dev &&
            read.st_ino == written.st_ino)
            return "Refused to write \"" + ShownName(output) + "\" over the input file \"" +
                   ShownName(input) + "\".";
    }
    return {};
}

std::string FirstFileArgument(int argc, const char* const* argv, std::string fallback) {
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        // After "--" every word counts as a file, even another "--". A lone "-" starts with '-'
        // and is skipped as an option. An empty word is returned. For example "prog -v -- -x"
        // gives "-x".
        if (options && word == "--")
            options = false;
        else if (!options || word.empty() || word[0] != '-')
            return std::string(word);
    }
    return fallback;
}

bool NameOneFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    const bool firstExists = stat(a.c_str(), &first) == 0;
    const bool secondExists = stat(b.c_str(), &second) == 0;
    // When only one of the two exists they are different files.
    if (firstExists || secondExists)
        return firstExists && secondExists && first.st_dev == second.st_dev &&
               first.st_ino == second.st_ino && !S_ISCHR(first.st_mode);
    // Two names of files yet to be made: the same name in the same folder.
    const size_t slashA = a.find_last_of('/') + 1;
    const size_t slashB = b.find_last_of('/') + 1;
    const std::string folderA = slashA == 0 ? std::string(".") : a.substr(0, slashA);
    const std::string folderB = slashB == 0 ? std::string(".") : b.substr(0, slashB);
    // The names after the folders must match byte for byte. The folders are compared by device and
    // inode, so "out/x" and "./out/x" name one file.
    return a.compare(slashA, std::string::npos, b, slashB) == 0 &&
           stat(folderA.c_str(), &first) == 0 && stat(folderB.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}
