// cAtomicFile: an unnamed file (or one under a recognisable name) put over the target once
// complete, and the names of unfinished files removed on a signal or by the next writer.
#include "image/AtomicFile.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The permissions a newly created file gets (0666 less the process's mask), which a file made
// with a narrower mode would not have.
mode_t NewFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The part of a path up to and including its last "/"; empty for a name in the working folder.
std::string FolderPart(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The names of unfinished files, removed by the signal handler: each slot holds a name owned by
// its cAtomicFile, or null. A file that finds no free slot is left to the next writer.
std::array<std::atomic<const char*>, 64> gUnfinished{};
// Files being renamed into place, and a signal that came meanwhile: it is acted on once the
// last of them is in place, so that a command's outputs are placed all or none.
std::atomic<int> gPlacing{0};
std::atomic<int> gDeferred{0};

void RemoveUnfinishedAndEnd(int signal) {
    for (std::atomic<const char*>& slot : gUnfinished)
        if (const char* name = slot.load()) unlink(name);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

extern "C" void OnEndingSignal(int signal) {
    const int error = errno;
    if (gPlacing.load() > 0) {
        gDeferred.store(signal);
        // Placing may have ended since: then whoever takes the signal first acts on it.
        if (gPlacing.load() > 0 || gDeferred.exchange(0) == 0) {
            errno = error;
            return;
        }
    }
    RemoveUnfinishedAndEnd(signal);
}

// Signals the program leaves at their default action end it after the unfinished files are
// removed; one it handles or ignores is its own business.
void HandleEndingSignals() {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) != 0 ||
            current.sa_handler != SIG_DFL)
            continue;
        struct sigaction action {};
        action.sa_handler = OnEndingSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(signal, &action, nullptr);
    }
}

int Register(const char* name) {
    static std::once_flag handled;
    std::call_once(handled, HandleEndingSignals);
    for (size_t i = 0; i < gUnfinished.size(); ++i) {
        const char* none = nullptr;
        if (gUnfinished[i].compare_exchange_strong(none, name)) return int(i);
    }
    return -1;
}

void Deregister(int& slot) {
    if (slot >= 0) gUnfinished[size_t(slot)].store(nullptr);
    slot = -1;
}

constexpr std::string_view kMark = ".wavelet-";
constexpr size_t kLetters = 6;
// Enough of the target's name to recognise it, short enough that the whole name fits in the
// 255 bytes a file system allows.
constexpr size_t kKeptName = 200;

// A fresh name beside the target: "NAME.wavelet-PID-XXXXXX".
std::string NameBeside(const std::string& target) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<unsigned> counter{0};
    unsigned char random[kLetters];
    if (getrandom(random, sizeof random, GRND_NONBLOCK) != ssize_t(sizeof random))
        for (size_t i = 0; i < kLetters; ++i)
            random[i] = static_cast<unsigned char>(counter++ * 37 + unsigned(getpid()) + i);
    const std::string folder = FolderPart(target);
    std::string name = folder + target.substr(folder.size(), kKeptName) + std::string(kMark) +
                       std::to_string(getpid()) + '-';
    for (const unsigned char byte : random)
        name += kAlphabet[byte % (sizeof kAlphabet - 1)];
    return name;
}

// The process that made a name beside a target, or 0 when the name is not of that form.
pid_t MakerOf(std::string_view name) {
    if (name.size() < kMark.size() + 2 + kLetters) return 0;
    for (size_t i = name.size() - kLetters; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return 0;
    }
    name.remove_suffix(kLetters);
    if (name.back() != '-') return 0;
    name.remove_suffix(1);
    size_t digits = 0;
    while (digits < name.size() && digits < 10 && name[name.size() - 1 - digits] >= '0' &&
           name[name.size() - 1 - digits] <= '9')
        ++digits;
    if (digits == 0 || name.size() - digits < kMark.size() ||
        name.substr(name.size() - digits - kMark.size(), kMark.size()) != kMark)
        return 0;
    long long pid = 0;
    for (const char c : name.substr(name.size() - digits))
        pid = pid * 10 + (c - '0');
    return pid > 0 && pid <= 0x7FFFFFFF ? pid_t(pid) : 0;
}

// Remove what writers that are gone left in the folder: files of this user under a name beside
// a target whose process no longer runs.
void RemoveStale(const std::string& folder) {
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return;
    const int error = errno;
    const int descriptor = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        const pid_t maker = MakerOf(entry->d_name);
        if (maker == 0 || maker == getpid() || kill(maker, 0) == 0 || errno != ESRCH) continue;
        struct stat info {};
        if (fstatat(descriptor, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode) && info.st_uid == geteuid())
            unlinkat(descriptor, entry->d_name, 0);
    }
    closedir(dir);
    errno = error;
}

// The name a write to `path` reaches: links followed, each relative one from its own folder,
// to a name that is no link (and may not exist). False, errno ELOOP, for a loop.
bool FollowLinks(std::string& path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
        std::string target(4096, '\0');
        for (;;) {
            const ssize_t length = readlink(path.c_str(), target.data(), target.size());
            if (length < 0) return true;
            if (size_t(length) < target.size()) {
                target.resize(size_t(length));
                break;
            }
            target.resize(target.size() * 2);
        }
        path = !target.empty() && target[0] == '/' ? target : FolderPart(path) + target;
    }
    errno = ELOOP;
    return false;
}

// Whether the earlier file may be replaced: as the system would let this process write it, and
// as its owner would be let (root may write any file; a file without its owner's write bit
// was protected all the same). errno EACCES, or the system's cause, when not.
bool MayReplace(const std::string& path, const struct stat& info) {
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return false;
    if ((info.st_mode & S_IWUSR) != 0) return true;
    errno = EACCES;
    return false;
}

} // namespace

cAtomicFile::cAtomicFile(const char* name, Holding holding) : TargetName(name) {
    // As open() would, a name ending in "/" is taken for a folder.
    if (TargetName.empty() || TargetName.back() == '/') {
        errno = TargetName.empty() ? ENOENT : EISDIR;
        return;
    }
    if (!FollowLinks(TargetName)) return;
    struct stat info {};
    mode_t mode = NewFileMode();
    if (stat(TargetName.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            errno = EISDIR;
            return;
        }
        if (!S_ISREG(info.st_mode)) {
            const int descriptor = open(TargetName.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
            if (descriptor < 0) return;
            if (!(File = fdopen(descriptor, "wb"))) {
                const int error = errno;
                close(descriptor);
                errno = error;
            }
            return;
        }
        if (!MayReplace(TargetName, info)) return;
        mode = info.st_mode & 07777;
    } else if (errno != ENOENT) {
        return;
    }
    const std::string folder = FolderPart(TargetName);
    RemoveStale(folder);
    OpenBeside(folder, mode, holding);
}

bool cAtomicFile::OpenBeside(const std::string& folder, unsigned mode, Holding holding) {
    int descriptor = -1;
    if (holding == Holding::Unnamed) {
        descriptor =
            open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        // A file system without unnamed files says so in one of these ways.
        if (descriptor < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return false;
        // Linking it needs its name under /proc.
        struct stat info {};
        if (descriptor >= 0 &&
            stat(("/proc/self/fd/" + std::to_string(descriptor)).c_str(), &info) != 0) {
            close(descriptor);
            descriptor = -1;
        }
        if (descriptor >= 0) How = Kind::Unnamed;
    }
    for (int attempt = 0; descriptor < 0 && attempt < 100; ++attempt) {
        Beside = NameBeside(TargetName);
        Slot = Register(Beside.c_str());
        descriptor = open(Beside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (descriptor >= 0) {
            How = Kind::Named;
            break;
        }
        const int error = errno;
        Deregister(Slot);
        Beside.clear();
        errno = error;
        if (error != EEXIST) return false;
    }
    if (descriptor < 0) return false;
    if (fchmod(descriptor, mode_t(mode)) != 0 || !(File = fdopen(descriptor, "wb"))) {
        const int error = errno;
        close(descriptor);
        Discard();
        errno = error;
        return false;
    }
    return true;
}

cAtomicFile::~cAtomicFile() {
    const int error = errno;
    if (File) std::fclose(File);
    Discard();
    errno = error;
}

void cAtomicFile::Discard() {
    if (!Beside.empty()) {
        unlink(Beside.c_str());
        Deregister(Slot);
        Beside.clear();
    }
    if (Descriptor >= 0) close(Descriptor);
    Descriptor = -1;
    Finished = false;
}

bool cAtomicFile::Finish() {
    if (!File) return Finished;
    // The cause of the first failure is kept; later steps must not overwrite it.
    int error = 0;
    if (std::ferror(File)) error = errno != 0 ? errno : EIO;
    if (std::fflush(File) != 0 && error == 0) error = errno;
    // An unnamed file is linked by its descriptor, which outlives the stream.
    if (How == Kind::Unnamed && error == 0 &&
        (Descriptor = fcntl(fileno(File), F_DUPFD_CLOEXEC, 0)) < 0)
        error = errno;
    if (std::fclose(File) != 0 && error == 0) error = errno;
    File = nullptr;
    if (error != 0) {
        Discard();
        errno = error;
        return false;
    }
    Finished = true;
    return true;
}

bool cAtomicFile::Link() {
    const std::string self = "/proc/self/fd/" + std::to_string(Descriptor);
    for (int attempt = 0; attempt < 100; ++attempt) {
        Beside = NameBeside(TargetName);
        Slot = Register(Beside.c_str());
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, Beside.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        const int error = errno;
        Deregister(Slot);
        Beside.clear();
        errno = error;
        if (error != EEXIST) return false;
    }
    return false;
}

bool cAtomicFile::Commit() {
    return Finish() && PlaceAll({this}) == nullptr;
}

cAtomicFile* cAtomicFile::PlaceAll(const std::vector<cAtomicFile*>& files) {
    for (cAtomicFile* file : files)
        if (!file->Finished) {
            errno = EBADF;
            return file;
        }
    ++gPlacing;
    cAtomicFile* failed = nullptr;
    int error = 0;
    for (cAtomicFile* file : files)
        if (file->How == Kind::Unnamed && !file->Link()) {
            failed = file;
            error = errno;
            break;
        }
    for (cAtomicFile* file : files) {
        if (file->How == Kind::InPlace || failed) continue;
        if (std::rename(file->Beside.c_str(), file->TargetName.c_str()) != 0) {
            failed = file;
            error = errno;
            continue;
        }
        // The name is the target's now: nothing is left to remove.
        Deregister(file->Slot);
        file->Beside.clear();
    }
    for (cAtomicFile* file : files)
        file->Discard();
    if (--gPlacing == 0)
        if (const int signal = gDeferred.exchange(0)) RemoveUnfinishedAndEnd(signal);
    errno = error;
    return failed;
}
