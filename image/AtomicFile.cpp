// cAtomicFile: a temporary file beside the target, renamed over it once complete.
#include "image/AtomicFile.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The permissions a newly created file gets (0666 less the process's mask), which a file made
// by mkstemp (0600) would not have.
mode_t NewFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

cAtomicFile::cAtomicFile(const char* name) {
    Target = name;
    struct stat info {};
    if (stat(name, &info) == 0) {
        if (!S_ISREG(info.st_mode)) {
            File = std::fopen(name, "wb");
            return;
        }
        // Replace the file a link points to, not the link.
        if (char* real = realpath(name, nullptr)) {
            Target = real;
            std::free(real);
        }
    }
    std::string pattern = Target + ".XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return;
    Temporary = pattern;
    const mode_t mode = stat(Target.c_str(), &info) == 0 ? info.st_mode & 07777 : NewFileMode();
    if (fchmod(fd, mode) != 0 || !(File = fdopen(fd, "wb"))) {
        const int error = errno;
        close(fd);
        unlink(Temporary.c_str());
        Temporary.clear();
        errno = error;
    }
}

cAtomicFile::~cAtomicFile() {
    if (!File) return;
    const int error = errno;
    std::fclose(File);
    if (!Temporary.empty()) unlink(Temporary.c_str());
    errno = error;
}

bool cAtomicFile::Commit() {
    if (!File) return false;
    // The cause of the first failure is kept; later steps must not overwrite it.
    int error = 0;
    if (std::ferror(File)) error = errno != 0 ? errno : EIO;
    if (std::fflush(File) != 0 && error == 0) error = errno;
    if (std::fclose(File) != 0 && error == 0) error = errno;
    File = nullptr;
    if (!Temporary.empty()) {
        if (error == 0 && std::rename(Temporary.c_str(), Target.c_str()) != 0) error = errno;
        if (error != 0) unlink(Temporary.c_str());
    }
    errno = error;
    return error == 0;
}
