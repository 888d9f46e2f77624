// OutputFile: the one way the programs write a file through Qt (pictures, drawings, tables): a
// device over cAtomicFile, so that the file takes its name only once every write, the flush
// and the close succeeded, and a failure leaves the earlier file of that name as it was.
// OutputFiles: the outputs of one command, checked before anything is written and put in
// place all together, or none of them.
#pragma once

#include "image/AtomicFile.h"

#include <QIODevice>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class OutputFile : public QIODevice {
  public:
    // `path` is the name's bytes, used as they are.
    explicit OutputFile(std::string path);
    ~OutputFile() override;

    // Create the file to be placed (or open a pipe or a device as it is); false with
    // errorString() saying why (the system's words, such as "Permission denied").
    bool Open();
    // The open file, for writers that take one (the stream, the coefficient dump); null
    // before Open. A failed write through it is recorded with RecordFailure.
    std::FILE* Stream() const { return File ? File->Stream() : nullptr; }
    void RecordFailure(int error);
    // Flush and close: why the file is not complete, or why an earlier write or seek failed
    // (the system's words, such as "No space left on device"); empty when it is complete and
    // ready to be placed.
    std::string Finish();
    // Finish and put in place. Returns why that failed; empty when the file is in place.
    // Nothing is left under a temporary name either way.
    std::string Commit();

    // Whether a write or a seek failed; Finish then says why and discards the file.
    bool Failed() const { return Failure != 0; }
    const std::string& Path() const { return Name; }
    // Where the file goes: the name, links followed; empty before Open.
    std::string Target() const { return File ? File->Target() : std::string(); }

    bool isSequential() const override { return false; }
    bool seek(qint64 pos) override;
    qint64 size() const override { return End; }

  protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

  private:
    friend class OutputFiles;

    std::string Name;
    std::unique_ptr<cAtomicFile> File;
    // The cause of the first failed write or seek; 0 while all went well.
    int Failure = 0;
    qint64 End = 0;
};

// Write the bytes to the file at `path` through OutputFile. Returns why they were not written
// completely; empty when they were.
std::string WriteOutputFile(const std::string& path, std::string_view bytes);

// The outputs of one command. Each is checked as it is added, before the command writes
// anything: against the command's input files, against the outputs added before it (two names
// of one file are refused), and by opening it (its folder, a protected file). Nothing shows
// under an output's name until Commit, which places them all only when every one is complete.
class OutputFiles {
  public:
    // The sentence that names an output and says why it was not written, from the system's
    // words or a writer's.
    using Sentence = std::function<std::string(const std::string& why)>;

    explicit OutputFiles(std::vector<std::string> inputs);

    // The open output of that name. Throws std::runtime_error with one sentence when it is
    // refused: when it is an input file; `refused`, the sentence that refuses its name (a
    // format no writer writes), unless that is empty; `says` of the system's words when it
    // cannot be opened; when it is one of the outputs added before.
    OutputFile& Add(const std::string& path, Sentence says, const std::string& refused = {});
    // Finish every output and place them all; when one is not complete, none is placed. Returns
    // why, one sentence for each output that failed (the others are left unwritten with it);
    // empty when every output is in place.
    std::vector<std::string> Commit();

  private:
    std::vector<std::string> Inputs;
    std::vector<std::unique_ptr<OutputFile>> Files;
    std::vector<Sentence> Says;
};

// The sentence of an output that is no picture: "The file "NAME" was not written: WHY."
OutputFiles::Sentence FileNotWritten(const std::string& path);
