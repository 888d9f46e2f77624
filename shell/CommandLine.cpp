/*
 * Builds wavelet-cli command lines as text. Each command function gathers its subcommand,
 * arguments and options as a list of words. CommandLine then puts the program name in front,
 * passes every word through ShellQuote and joins them with spaces. AddSettings adds only the codec
 * settings that differ from a default-built CodecSettings. ExactText writes a bits-per-pixel
 * target so that the command reads it back as the same double.
 */
#include "shell/CommandLine.h"

#include <array>
#include <charconv>
#include <stdexcept>

namespace {

// Letters, digits and this punctuation pass through sh unquoted, so words made only of them need
// no quotes.
bool Plain(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_@%+=:,./-").find(c) != std::string_view::npos;
}

// The shortest decimal text that reads back as the same number.
std::string ExactText(double value) {
    std::array<char, 32> text{};
    // std::to_chars with no precision gives the shortest round-trip form and ignores the locale,
    // so 0.1 becomes "0.1" with a '.' even where the user's decimal point is ','.
    const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value);
    return std::string(text.data(), end);
}

// The settings as options, each only when it is not the Compress command's.
void AddSettings(std::vector<std::string>& words, const CodecSettings& settings) {
    // A default-built CodecSettings is the reference, so a field equal to it adds no option and
    // the command falls back to its own value.
    const CodecSettings defaults;
    if (settings.Levels != defaults.Levels)
        words.insert(words.end(), {"--levels", std::to_string(settings.Levels)});
    if (settings.ChromaShift != defaults.ChromaShift)
        words.insert(words.end(), {"--chroma-shift", std::to_string(settings.ChromaShift)});
    if (settings.Partition != defaults.Partition)
        words.insert(words.end(), {"--partition", std::to_string(settings.Partition)});
}

} // namespace

std::string ShellQuote(std::string_view word) {
    // Starts false for the empty word, so "" comes out as '' rather than vanishing from the line.
    bool plain = !word.empty();
    for (char c : word)
        plain = plain && Plain(c);
    if (plain) return std::string(word);
    std::string quoted = "'";
    // Inside single quotes nothing is special except the quote itself, so each ' closes the quote,
    // adds an escaped quote and reopens: it's becomes 'it'\''s'.
    for (char c : word) {
        if (c == '\'')
            quoted.append("'\\''");
        else
            quoted.push_back(c);
    }
    quoted.push_back('\'');
    return quoted;
}

std::string CommandLine(const std::vector<std::string>& words) {
    // Only the words are quoted; the program name is written bare.
    std::string line = "wavelet-cli";
    for (const std::string& word : words) {
        line.push_back(' ');
        line += ShellQuote(word);
    }
    return line;
}

std::string CompressCommandLine(const std::string& picture, const CompressTarget& target,
                                const std::string& stream, const std::string& decoded) {
    std::vector<std::string> words = {"compress", picture};
    // Exactly one target option is written: --bytes with the whole count, or --bpp in shortest
    // round-trip form.
    if (target.ByBytes)
        words.insert(words.end(), {"--bytes", std::to_string(target.Bytes)});
    else
        words.insert(words.end(), {"--bpp", ExactText(target.Bpp)});
    if (!target.Color) words.emplace_back("--gray");
    AddSettings(words, target.Settings);
    words.insert(words.end(), {"-o", stream, "--decoded", decoded});
    return CommandLine(words);
}

std::string TransformCommandLine(const std::string& picture, int tag, int32_t steps,
                                 const std::string& dump, const std::string& output) {
    // The button tag is turned back into the filter's command-line name through kFilters; a tag
    // with no entry throws.
    for (const FilterChoice& filter : kFilters)
        if (filter.Tag == tag)
            return CommandLine({"transform", picture, "--filter", filter.Name, "--steps",
                                std::to_string(steps), "--dump", dump, "-o", output});
    throw std::runtime_error("Error: TransformClick()");
}

std::string RoundTripCommandLine(const std::string& picture) {
    return CommandLine({"roundtrip", picture});
}

std::string DecompressCommandLine(const std::string& stream, const std::string& decoded) {
    return CommandLine({"decompress", stream, "-o", decoded});
}

std::string RateDistortionCommandLine(const std::string& picture, bool color,
                                      const CodecSettings& settings) {
    // Unlike compress, no target, stream or output options are written, so the rd command's own
    // defaults apply to those.
    std::vector<std::string> words = {"rd", picture};
    if (!color) words.emplace_back("--gray");
    AddSettings(words, settings);
    return CommandLine(words);
}
