// The kinds of file that are refused as input.
#include "shell/Files.h"

#include <QFile>

#include <sys/stat.h>

std::string NotARegularFile(const QString& path) {
    struct stat info {};
    if (stat(QFile::encodeName(path).constData(), &info) != 0 || S_ISREG(info.st_mode)) return {};
    if (S_ISDIR(info.st_mode)) return "it is a folder";
    if (S_ISFIFO(info.st_mode)) return "it is a named pipe";
    if (S_ISSOCK(info.st_mode)) return "it is a socket";
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "it is a device";
    return "it is not a regular file";
}
