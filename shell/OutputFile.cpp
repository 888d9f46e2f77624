// Files written through Qt's writers, replaced only once complete.
#include "shell/OutputFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/types.h>
#include <utility>

OutputFile::OutputFile(std::string path) : Path(std::move(path)) {}

OutputFile::~OutputFile() = default;

bool OutputFile::Open() {
    File = std::make_unique<cAtomicFile>(Path.c_str());
    if (!File->Stream()) {
        setErrorString(QString::fromLocal8Bit(std::strerror(errno)));
        File.reset();
        return false;
    }
    return QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

std::string OutputFile::Commit() {
    if (!File) return errorString().toStdString();
    QIODevice::close();
    // Without a commit the temporary file goes, and the earlier file stays.
    const std::unique_ptr<cAtomicFile> file = std::move(File);
    if (Failure != 0) return std::strerror(Failure);
    if (!file->Commit()) return std::strerror(errno != 0 ? errno : EIO);
    return {};
}

bool OutputFile::seek(qint64 pos) {
    if (!File || !QIODevice::seek(pos)) return false;
    if (fseeko(File->Stream(), off_t(pos), SEEK_SET) == 0) return true;
    if (Failure == 0) Failure = errno;
    return false;
}

qint64 OutputFile::readData(char*, qint64) {
    return -1;
}

qint64 OutputFile::writeData(const char* data, qint64 size) {
    if (!File || Failure != 0) return -1;
    errno = 0;
    const size_t written = std::fwrite(data, 1, size_t(size), File->Stream());
    if (written != size_t(size)) {
        Failure = errno != 0 ? errno : EIO;
        setErrorString(QString::fromLocal8Bit(std::strerror(Failure)));
        return -1;
    }
    End = std::max(End, pos() + size);
    return size;
}

std::string WriteOutputFile(const std::string& path, std::string_view bytes) {
    OutputFile file(path);
    if (!file.Open()) return file.errorString().toStdString();
    file.write(bytes.data(), qint64(bytes.size()));
    return file.Commit();
}
