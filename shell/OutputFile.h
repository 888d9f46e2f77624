// OutputFile: the one way the programs write a file through Qt (pictures, drawings, tables): a
// device over cAtomicFile, so that the file takes its name only once every write, the flush
// and the close succeeded, and a failure leaves the earlier file of that name as it was.
#pragma once

#include "image/AtomicFile.h"

#include <QIODevice>

#include <memory>
#include <string>
#include <string_view>

class OutputFile : public QIODevice {
  public:
    // `path` is the name's bytes, used as they are.
    explicit OutputFile(std::string path);
    ~OutputFile() override;

    // Create the temporary file (or open a pipe or a device as it is); false with
    // errorString() saying why.
    bool Open();
    // Flush, close and rename into place. Returns why that failed, or why an earlier write
    // did (the system's words, such as "No space left on device"); empty when the file is
    // complete. Nothing is left under the temporary name either way.
    std::string Commit();

    // Whether a write or a seek failed; Commit then says why and leaves the file unwritten.
    bool Failed() const { return Failure != 0; }

    bool isSequential() const override { return false; }
    bool seek(qint64 pos) override;
    qint64 size() const override { return End; }

  protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

  private:
    std::string Path;
    std::unique_ptr<cAtomicFile> File;
    // The cause of the first failed write or seek; 0 while all went well.
    int Failure = 0;
    qint64 End = 0;
};

// Write the bytes to the file at `path` through OutputFile. Returns why they were not written
// completely; empty when they were.
std::string WriteOutputFile(const std::string& path, std::string_view bytes);
