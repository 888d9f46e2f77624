// Files written through Qt's writers, replaced only once complete, and a command's outputs
// placed together.
#include "shell/OutputFile.h"

#include "shell/Files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <sys/types.h>
#include <utility>

OutputFile::OutputFile(std::string path) : Name(std::move(path)) {}

OutputFile::~OutputFile() = default;

bool OutputFile::Open() {
    // errno is cleared so that a failure which sets none is reported as EIO instead of a stale
    // cause.
    errno = 0;
    File = std::make_unique<cAtomicFile>(Name.c_str());
    if (!File->Stream()) {
        setErrorString(QString::fromLocal8Bit(std::strerror(errno != 0 ? errno : EIO)));
        // Without File, Stream() and Target() give nothing and Finish returns this error text.
        File.reset();
        return false;
    }
    return QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

void OutputFile::RecordFailure(int error) {
    // Only the first cause is kept. A cause of 0 becomes EIO, so Failed() turns true even when the
    // write set no errno.
    if (Failure == 0) Failure = error != 0 ? error : EIO;
}

std::string OutputFile::Finish() {
    if (!File) return errorString().toStdString();
    // The device is closed first; the file is then discarded or finished.
    QIODevice::close();
    if (Failure != 0) {
        // The file goes, and the earlier file stays.
        File.reset();
        return std::strerror(Failure);
    }
    errno = 0;
    if (!File->Finish()) {
        const int error = errno != 0 ? errno : EIO;
        File.reset();
        return std::strerror(error);
    }
    return {};
}

std::string OutputFile::Commit() {
    if (std::string why = Finish(); !why.empty()) return why;
    // Moving File into a local destroys it when Commit returns, whether or not placing succeeds. A
    // non-null result from PlaceAll is the file that failed.
    const std::unique_ptr<cAtomicFile> file = std::move(File);
    if (cAtomicFile::PlaceAll({file.get()})) return std::strerror(errno != 0 ? errno : EIO);
    return {};
}

bool OutputFile::seek(qint64 pos) {
    if (!File || !QIODevice::seek(pos)) return false;
    // QIODevice::seek has already moved pos(); the stream is moved to match. A failure is
    // recorded, so Finish discards the file.
    if (fseeko(File->Stream(), off_t(pos), SEEK_SET) == 0) return true;
    RecordFailure(errno);
    return false;
}

qint64 OutputFile::readData(char*, qint64) {
    return -1;
}

qint64 OutputFile::writeData(const char* data, qint64 size) {
    // Once a write or seek has failed, every later write is refused, so no data lands past a gap.
    if (!File || Failure != 0) return -1;
    errno = 0;
    const size_t written = std::fwrite(data, 1, size_t(size), File->Stream());
    if (written != size_t(size)) {
        RecordFailure(errno);
        setErrorString(QString::fromLocal8Bit(std::strerror(Failure)));
        return -1;
    }
    // pos() still holds the position before this write. For example, seeking to 100 and writing 20
    // makes End 120; a later write of 10 at 0 keeps 120, which size() reports.
    End = std::max(End, pos() + size);
    return size;
}

std::string WriteOutputFile(const std::string& path, std::string_view bytes) {
    OutputFile file(path);
    if (!file.Open()) return file.errorString().toStdString();
    // The result of write is not checked: a failed write is recorded, and Commit reports it
    // through Finish.
    file.write(bytes.data(), qint64(bytes.size()));
    return file.Commit();
}

OutputFiles::OutputFiles(std::vector<std::string> inputs) : Inputs(std::move(inputs)) {}

OutputFile& OutputFiles::Add(const std::string& path, Sentence says, const std::string& refused) {
    if (std::string why = WritesOverInput(path, Inputs); !why.empty())
        throw std::runtime_error(why);
    if (!refused.empty()) throw std::runtime_error(refused);
    auto file = std::make_unique<OutputFile>(path);
    // The file is opened before the comparison below, since Target() is empty until Open.
    if (!file->Open()) throw std::runtime_error(says(file->errorString().toStdString()));
    for (const std::unique_ptr<OutputFile>& earlier : Files)
        if (NameOneFile(earlier->Target(), file->Target()))
            throw std::runtime_error("Refused to write both \"" + ShownName(earlier->Path()) +
                                     "\" and \"" + ShownName(path) + "\": they name one file.");
    Files.push_back(std::move(file));
    Says.push_back(std::move(says));
    return *Files.back();
}

std::vector<std::string> OutputFiles::Commit() {
    std::vector<std::string> failures;
    for (size_t i = 0; i < Files.size(); ++i)
        if (std::string why = Files[i]->Finish(); !why.empty()) failures.push_back(Says[i](why));
    if (!failures.empty()) return failures;
    std::vector<cAtomicFile*> files;
    for (const std::unique_ptr<OutputFile>& file : Files)
        files.push_back(file->File.get());
    // Only the output whose file PlaceAll names as failed gets a sentence, with the system's
    // words.
    if (const cAtomicFile* failed = cAtomicFile::PlaceAll(files)) {
        const std::string why = std::strerror(errno != 0 ? errno : EIO);
        for (size_t i = 0; i < Files.size(); ++i)
            if (Files[i]->File.get() == failed) failures.push_back(Says[i](why));
    }
    Files.clear();
    Says.clear();
    return failures;
}

OutputFiles::Sentence FileNotWritten(const std::string& path) {
    // The path is captured by value, so the sentence outlives the caller's string.
    return [path](const std::string& why) {
        return "The file \"" + ShownName(path) + "\" was not written: " + why + ".";
    };
}
