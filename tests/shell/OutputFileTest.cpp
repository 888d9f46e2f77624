// Files written through Qt's writers: every format whole, including those that seek back
// (TIFF), and a failed write that leaves the earlier file and nothing else.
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

namespace {

QImage Gradient(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, qRgb(x % 256, (3 * y) % 256, (x * y) % 256));
    return picture;
}

class OutputFileTest : public testing::Test {
  protected:
    QTemporaryDir Folder;
    std::string Name(const char* file) const {
        return QFile::encodeName(Folder.filePath(QString::fromLatin1(file))).toStdString();
    }
    QStringList Entries() const {
        return QDir(Folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
};

TEST_F(OutputFileTest, EveryLosslessFormatReadsBackAsWritten) {
    const QImage picture = Gradient(300, 200);
    for (const char* format : {"bmp", "png", "ppm", "tiff"}) {
        SCOPED_TRACE(format);
        const std::string name = Name("picture");
        OutputFile file(name);
        ASSERT_TRUE(file.Open());
        QImageWriter writer(&file, format);
        ASSERT_TRUE(writer.write(picture)) << writer.errorString().toStdString();
        ASSERT_EQ(file.Commit(), "");
        QImageReader reader(QString::fromStdString(name), format);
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
            FullDisk disk(1024);
            why = WriteOutputFile(name, std::string(bytes, 'x'));
        }
        EXPECT_EQ(why, std::strerror(EFBIG));
        QFile file(QString::fromStdString(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("earlier"));
        EXPECT_EQ(Entries(), QStringList{QStringLiteral("table.csv")});
    }
    EXPECT_EQ(WriteOutputFile(Name("missing/table.csv"), "x"), std::strerror(ENOENT));
}

} // namespace
