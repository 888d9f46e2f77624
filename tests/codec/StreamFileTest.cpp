// Stream files taken for decoding: the header is checked before the rest is read, only the
// words the passes can reach are read, a cut file says so, and a failed write keeps the
// earlier file.
#include "codec/ImageCompression.h"

#include "CodecTestUtil.h"
#include "tests/FullDisk.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using codectest::CompressCopy;
using codectest::FileBytes;
using codectest::MakePicture;
using codectest::SamePicture;
using codectest::TempFile;

CodecParams Bytes(int32_t bytes) {
    CodecParams p;
    p.Bytes = bytes;
    return p;
}

// A stream of a 23 x 17 picture written to `name`; `filled` says whether the budget ran out.
void WriteStream(const std::string& name, int32_t budgetBytes, cImage& decoded) {
    cImage picture;
    MakePicture(picture, 23, 17, 5);
    cImageCompression codec;
    CompressCopy(codec, picture, Bytes(budgetBytes));
    ASSERT_EQ(codec.CompressError, "");
    ASSERT_TRUE(codec.WriteToFile(name.c_str()));
    codec.Decompress(decoded);
}

void WriteBytes(const std::string& name, const std::vector<unsigned char>& bytes) {
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A filled stream holds its budget of words, an unfilled one word 0 and the words it counts;
// both are expected whole, and decode as the stream in memory does.
TEST(StreamFileTest, WholeFilesDecodeAsTheStreamInMemory) {
    const std::string name = TempFile("stream_whole.bin");
    for (int32_t budget : {200, 1 << 20}) {
        cImage expected;
        WriteStream(name, budget, expected);
        cImageCompression codec;
        ASSERT_TRUE(codec.LoadStreamFile(name.c_str())) << budget;
        EXPECT_EQ(codec.FileWords, int64_t(FileBytes(name).size() / 4));
        EXPECT_EQ(codec.ExpectedWords, codec.FileWords) << budget;
        cImage decoded;
        codec.Decompress(decoded);
        EXPECT_TRUE(SamePicture(decoded, expected)) << budget;
    }
    std::remove(name.c_str());
}

// A cut file is a prefix of its stream: it decodes, and says how much of it is there.
TEST(StreamFileTest, CutFileDecodesAndSaysSo) {
    const std::string name = TempFile("stream_cut.bin");
    for (int32_t budget : {200, 1 << 20}) {
        cImage whole;
        WriteStream(name, budget, whole);
        std::vector<unsigned char> bytes = FileBytes(name);
        const int64_t words = int64_t(bytes.size() / 4);
        // Seven words and two bytes of the last word go.
        ASSERT_GT(bytes.size(), 30u);
        bytes.erase(bytes.end() - 30, bytes.end());
        WriteBytes(name, bytes);

        cImageCompression codec;
        ASSERT_TRUE(codec.LoadStreamFile(name.c_str()));
        EXPECT_EQ(codec.FileWords, words - 8);
        EXPECT_EQ(codec.ExpectedWords, words);
        cImage decoded;
        codec.Decompress(decoded);
        EXPECT_EQ(codec.DecompressError, "");
        EXPECT_EQ(decoded.Width, 23);
        EXPECT_FALSE(SamePicture(decoded, whole));
    }
    std::remove(name.c_str());
}

// Words past what the passes of the header can reach are never read: padding costs nothing
// and changes nothing.
TEST(StreamFileTest, PaddingPastTheUsableWordsIsNotRead) {
    const std::string name = TempFile("stream_padded.bin");
    cImage expected;
    WriteStream(name, 1 << 20, expected);
    std::vector<unsigned char> bytes = FileBytes(name);
    bytes.resize(bytes.size() + 4 * 100000, 0xA5);
    WriteBytes(name, bytes);

    cImageCompression codec;
    ASSERT_TRUE(codec.LoadStreamFile(name.c_str()));
    EXPECT_LT(codec.Capacity, 100000);
    EXPECT_GT(codec.FileWords, 100000);
    cImage decoded;
    codec.Decompress(decoded);
    EXPECT_TRUE(SamePicture(decoded, expected));
    std::remove(name.c_str());
}

// A header that is refused is refused after its 16 bytes, whatever follows, and leaves the
// stream without storage.
TEST(StreamFileTest, RefusedHeaderIsRefusedBeforeTheRestIsRead) {
    const std::string name = TempFile("stream_hostile.bin");
    // Word 0, then a 65535 x 65535 colour header, then 4 MB of padding.
    std::vector<unsigned char> bytes = {0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF,
                                        0x50, 0x10, 0xFF, 0xFF, 0,    0,    0,    0};
    bytes.resize(bytes.size() + (4 << 20), 0x5A);
    WriteBytes(name, bytes);
    cImageCompression codec;
    EXPECT_FALSE(codec.LoadStreamFile(name.c_str()));
    EXPECT_NE(codec.DecompressError.find("65535 x 65535"), std::string::npos);
    EXPECT_EQ(codec.Words, nullptr);

    // The cap for untrusted streams is checked the same way.
    cImage expected;
    WriteStream(name, 1 << 20, expected);
    cImageCompression capped;
    capped.MaxPixels = 23 * 17 - 1;
    EXPECT_FALSE(capped.LoadStreamFile(name.c_str()));
    EXPECT_NE(capped.DecompressError.find("391 pixels"), std::string::npos);
    std::remove(name.c_str());
}

TEST(StreamFileTest, UnreadableFileReportsWhy) {
    cImageCompression codec;
    errno = 0;
    EXPECT_FALSE(codec.LoadStreamFile(TempFile("no_such_folder/stream.bin").c_str()));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(codec.DecompressError, "");
}

// A stream that does not fit on the disk leaves the earlier file as it was.
TEST(StreamFileTest, FullDiskKeepsTheEarlierFile) {
    const std::string name = TempFile("stream_full_disk.bin");
    WriteBytes(name, {1, 2, 3, 4});
    cImage picture;
    MakePicture(picture, 64, 64, 3);
    cImageCompression codec;
    CompressCopy(codec, picture, Bytes(1 << 20));
    bool written;
    {
        FullDisk disk(4096);
        errno = 0;
        written = codec.WriteToFile(name.c_str());
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(errno, EFBIG);
    EXPECT_EQ(FileBytes(name), (std::vector<unsigned char>{1, 2, 3, 4}));
    std::remove(name.c_str());
}

} // namespace
