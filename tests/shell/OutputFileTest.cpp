// Files written through Qt's writers: every format whole, including those that seek back
// (TIFF), and a failed write that leaves the earlier file and nothing else. A command's
// outputs: checked as they are added, and placed together or not at all.
#include "shell/OutputFile.h"
#include "tests/FullDisk.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <sys/stat.h>

namespace {

// The channels vary with x, with y and with x * y, each taken mod 256. A lost, shifted or
// reordered row therefore changes the compared pixels.
QImage Gradient(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, qRgb(x % 256, (3 * y) % 256, (x * y) % 256));
    return picture;
}

class OutputFileTest : public testing::Test {
  protected:
    // Each test gets its own temporary folder, which is removed with the fixture.
    QTemporaryDir Folder;
    // Paths are handed to the code under test as the bytes QFile::encodeName gives.
    std::string Name(const char* file) const {
        return QFile::encodeName(Folder.filePath(QString::fromLatin1(file))).toStdString();
    }
    // Hidden and system entries are listed too, so that any file left beside the outputs shows up
    // in the comparisons.
    QStringList Entries() const {
        return QDir(Folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
    QByteArray Read(const char* file) const {
        QFile in(QString::fromStdString(Name(file)));
        // A file that cannot be opened reads as empty.
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
    void Write(const char* file, std::string_view bytes) const {
        ASSERT_EQ(WriteOutputFile(Name(file), bytes), "");
    }
    // The sentence puts the output's label before the reason, giving texts such as "b: " followed
    // by the error text.
    static OutputFiles::Sentence Says(const char* what) {
        return [what](const std::string& why) { return std::string(what) + ": " + why; };
    }
};

TEST_F(OutputFileTest, EveryLosslessFormatReadsBackAsWritten) {
    const QImage picture = Gradient(300, 200);
    // Every format is written to the same name, so each commit replaces the previous picture. The
    // folder must still hold that one entry afterwards.
    for (const char* format : {"bmp", "png", "ppm", "tiff"}) {
        SCOPED_TRACE(format);
        const std::string name = Name("picture");
        OutputFile file(name);
        ASSERT_TRUE(file.Open());
        QImageWriter writer(&file, format);
        ASSERT_TRUE(writer.write(picture)) << writer.errorString().toStdString();
        ASSERT_EQ(file.Commit(), "");
        QImageReader reader(QString::fromStdString(name), format);
        // The reader may return another pixel format, so the image is converted before it is
        // compared.
        EXPECT_EQ(reader.read().convertToFormat(QImage::Format_RGB888), picture);
        EXPECT_EQ(Entries(), QStringList{QStringLiteral("picture")});
    }
}

TEST_F(OutputFileTest, FailedWriteSaysWhyAndLeavesTheEarlierFile) {
    const std::string name = Name("table.csv");
    ASSERT_EQ(WriteOutputFile(name, "earlier"), "");
    // Less than a write buffer holds, so that only the last flush can fail; and more.
    for (const size_t bytes : {size_t(3000), size_t(200000)}) {
        SCOPED_TRACE(bytes);
        std::string why;
        {
            // The write is made while disk is alive, and the block closes before the checks, so
            // the earlier file is read back without it.
            FullDisk disk(1024);
            why = WriteOutputFile(name, std::string(bytes, 'x'));
        }
        // The reason is the system's error text, with no file name added.
        EXPECT_EQ(why, std::strerror(EFBIG));
        QFile file(QString::fromStdString(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The failed write leaves the earlier contents, and no partial or temporary file stays
        // beside it.
        EXPECT_EQ(file.readAll(), QByteArray("earlier"));
        EXPECT_EQ(Entries(), QStringList{QStringLiteral("table.csv")});
    }
    // A folder that does not exist gives the ENOENT text.
    EXPECT_EQ(WriteOutputFile(Name("missing/table.csv"), "x"), std::strerror(ENOENT));
}

// Nothing is placed until every output is complete; then all of them are.
TEST_F(OutputFileTest, ACommandsOutputsArePlacedTogetherOrNotAtAll) {
    // a.txt and b.txt start with earlier contents, which the commit must either keep or replace.
    Write("a.txt", "earlier a");
    Write("b.txt", "earlier b");
    for (const bool bFails : {true, false}) {
        SCOPED_TRACE(bFails ? "b fails" : "both complete");
        std::vector<std::string> failures;
        {
            // The one input is not among the outputs, so no output is refused.
            OutputFiles outputs({Name("input")});
            OutputFile& a = outputs.Add(Name("a.txt"), Says("a"));
            OutputFile& b = outputs.Add(Name("b.txt"), Says("b"));
            OutputFile& c = outputs.Add(Name("c.txt"), Says("c"));
            a.write("new a");
            // b is written through its C stream, a.txt and c.txt through write(); the test expects
            // both ways to reach the placed file.
            std::fputs("new b", b.Stream());
            c.write("new c");
            // A failure recorded on b alone holds back a and c as well.
            if (bFails) b.RecordFailure(ENOSPC);
            // Nothing shows before the commit.
            EXPECT_EQ(Entries(), (QStringList{"a.txt", "b.txt"}));
            // Commit returns one sentence for each failed output, and none when all are placed.
            failures = outputs.Commit();
        }
        if (bFails) {
            EXPECT_EQ(failures,
                      std::vector<std::string>{"b: " + std::string(std::strerror(ENOSPC))});
            // c.txt never appears, and a.txt keeps its earlier text although nothing failed on a.
            EXPECT_EQ(Entries(), (QStringList{"a.txt", "b.txt"}));
            EXPECT_EQ(Read("a.txt"), "earlier a");
            EXPECT_EQ(Read("b.txt"), "earlier b");
        } else {
            EXPECT_TRUE(failures.empty());
            EXPECT_EQ(Entries(), (QStringList{"a.txt", "b.txt", "c.txt"}));
            EXPECT_EQ(Read("a.txt"), "new a");
            EXPECT_EQ(Read("b.txt"), "new b");
            EXPECT_EQ(Read("c.txt"), "new c");
        }
    }
}

// Each output is refused as it is added, in one sentence, and the outputs added before it
// leave nothing behind.
TEST_F(OutputFileTest, AnOutputIsRefusedAsItIsAdded) {
    Write("input", "input");
    Write("kept", "kept");
    // kept is made read-only so that opening it for writing is refused with the EACCES text.
    ASSERT_EQ(chmod(Name("kept").c_str(), 0444), 0);
    ASSERT_TRUE(QDir(Folder.path()).mkdir(QStringLiteral("folder")));
    const struct {
        std::string output;
        std::string says;
    } cases[] = {
        {Name("input"), "Refused to write \"" + Name("input") + "\" over the input file \"" +
                            Name("input") + "\"."},
        {Name("out"), "Refused to write both \"" + Name("out") + "\" and \"" + Name("out") +
                          "\": they name one file."},
        {Name("missing/out"), "second: " + std::string(std::strerror(ENOENT))},
        {Name("folder"), "second: " + std::string(std::strerror(EISDIR))},
        {Name("kept"), "second: " + std::string(std::strerror(EACCES))},
    };
    // The folder is recorded before any Add, so every case is compared against this state.
    const QStringList before = Entries();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        // Each case starts a fresh set, whose first output "out" is added and written before the
        // second is tried.
        OutputFiles outputs({Name("input")});
        outputs.Add(Name("out"), Says("first")).write("first");
        try {
            outputs.Add(c.output, Says("second"));
            ADD_FAILURE() << "not refused";
        } catch (const std::runtime_error& error) {
            // Clashes with the input or with another output are whole sentences. Errors from
            // opening the file come through the given sentence, prefixed "second: ".
            EXPECT_EQ(error.what(), c.says);
        }
        // The first output, although written, leaves nothing behind once the set is gone.
        EXPECT_EQ(Entries(), before);
    }
    EXPECT_EQ(Entries(), before);
    // The refused read-only file keeps its contents.
    EXPECT_EQ(Read("kept"), "kept");
}

} // namespace
