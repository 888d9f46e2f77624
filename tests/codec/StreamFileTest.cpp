// Stream files taken for decoding: the header is checked before the rest is read, only the
// words the passes can reach are read, a cut file says so, and a failed write keeps the
// earlier file.
#include "codec/ImageCompression.h"
#include "codec/PrefixDecoder.h"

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
using codectest::StreamWords;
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

// A file's words as a vector, and the file written back from one.
std::vector<uint32_t> FileWordsOf(const std::string& name) {
    const std::vector<unsigned char> bytes = FileBytes(name);
    std::vector<uint32_t> words(bytes.size() / 4);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = uint32_t(bytes[4 * i]) | uint32_t(bytes[4 * i + 1]) << 8 |
                   uint32_t(bytes[4 * i + 2]) << 16 | uint32_t(bytes[4 * i + 3]) << 24;
    return words;
}

void WriteWords(const std::string& name, const std::vector<uint32_t>& words) {
    std::vector<unsigned char> bytes;
    for (uint32_t word : words)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<unsigned char>(word >> shift));
    WriteBytes(name, bytes);
}

// The picture that the first `count` words decode to, taken in memory.
cImage DecodedWords(const std::vector<uint32_t>& words, size_t count) {
    cImageCompression codec;
    EXPECT_TRUE(codec.LoadWords(words.data(), static_cast<int32_t>(count)));
    cImage picture;
    codec.Decompress(picture);
    EXPECT_EQ(codec.DecompressError, "");
    return picture;
}

// Pseudo-random words, the same on every run.
std::vector<uint32_t> RandomWords(size_t count, uint32_t seed) {
    std::vector<uint32_t> words(count);
    uint32_t state = seed * 2654435761u + 1u;
    for (uint32_t& word : words) {
        state = state * 1664525u + 1013904223u;
        word = state ^ (state >> 13) * 0x9E3779B9u;
    }
    return words;
}

// Words after those that word 0 counts are no part of the stream: a stream that filled its
// budget would read on into them, one that did not never reaches them. Either way the file
// decodes as the stream alone, holds only the stream's words, and counts the rest.
TEST(StreamFileTest, WordsAfterTheCountAreNotRead) {
    const std::string name = TempFile("stream_more.bin");
    for (int32_t budget : {200, 1 << 20}) {
        SCOPED_TRACE(budget);
        cImage expected;
        WriteStream(name, budget, expected);
        std::vector<uint32_t> words = FileWordsOf(name);
        const size_t stream = words.size();
        const bool filled = words[0] == stream;
        EXPECT_EQ(filled, budget == 200);
        const std::vector<uint32_t> garbage = RandomWords(1024, uint32_t(budget));
        words.insert(words.end(), garbage.begin(), garbage.end());
        WriteWords(name, words);

        cImageCompression codec;
        ASSERT_TRUE(codec.LoadStreamFile(name.c_str()));
        EXPECT_EQ(codec.FileWords, int64_t(stream) + 1024);
        EXPECT_EQ(codec.ExpectedWords, int64_t(stream));
        EXPECT_EQ(codec.CountedWords, int64_t(stream));
        EXPECT_EQ(StreamWords(codec, codec.Capacity),
                  std::vector<uint32_t>(words.begin(), words.begin() + int64_t(stream)));
        cImage decoded;
        codec.Decompress(decoded);
        EXPECT_TRUE(SamePicture(decoded, expected));
        // What decoding the whole file would make of it, in memory.
        EXPECT_EQ(SamePicture(DecodedWords(words, words.size()), expected), !filled);
    }
    std::remove(name.c_str());
}

// An unfilled stream whose budget was larger than it by 65536 words carries the low 16 bits of
// its length in the header's budget field and looks filled, one word shorter than it is. Its
// file, exactly one word longer than word 0 says a filled stream is, is taken whole.
TEST(StreamFileTest, AStreamThatOnlyLooksFilledIsTakenWhole) {
    const std::string name = TempFile("stream_looks_filled.bin");
    cImage unused;
    WriteStream(name, 1 << 20, unused);
    const uint32_t count = FileWordsOf(name)[0];
    cImage expected;
    WriteStream(name, int32_t(4 * (count + 65536)), expected);
    const std::vector<uint32_t> words = FileWordsOf(name);
    ASSERT_EQ(words.size(), size_t(count) + 1);
    ASSERT_EQ(words[0], count);
    ASSERT_EQ(words[1] >> 16, count & 0xFFFFu);

    cImageCompression codec;
    ASSERT_TRUE(codec.LoadStreamFile(name.c_str()));
    EXPECT_EQ(codec.ExpectedWords, int64_t(count));
    EXPECT_EQ(codec.CountedWords, int64_t(count) + 1);
    EXPECT_EQ(StreamWords(codec, codec.Capacity), words);
    cImage decoded;
    codec.Decompress(decoded);
    EXPECT_TRUE(SamePicture(decoded, expected));
    std::remove(name.c_str());
}

// A stream that did not fill its budget ends with the word at its write position, which Finish
// stores even when the passes end on a word boundary and it holds no bit: its file is taken
// whole, that word included, over pictures of many sizes (some of which end so).
TEST(StreamFileTest, EveryWordThatCompressWritesIsTaken) {
    const std::string name = TempFile("stream_every_word.bin");
    int32_t endingOnABoundary = 0;
    for (int32_t width = 8; width < 72; ++width) {
        SCOPED_TRACE(width);
        cImage picture;
        MakePicture(picture, width, 11, uint32_t(width));
        cImageCompression encoder;
        CompressCopy(encoder, picture, Bytes(1 << 20));
        ASSERT_TRUE(encoder.WriteToFile(name.c_str()));
        const std::vector<uint32_t> words = FileWordsOf(name);

        cImageCompression codec;
        ASSERT_TRUE(codec.LoadStreamFile(name.c_str()));
        EXPECT_EQ(StreamWords(codec, codec.Capacity), words);
        cPrefixDecoder decoder;
        ASSERT_TRUE(decoder.Open(codec));
        if (decoder.Map(decoder.Length()).UnusedBits == 32) ++endingOnABoundary;
    }
    EXPECT_GT(endingOnABoundary, 0);
    std::remove(name.c_str());
}

// The largest stream of a header bounds every stream the encoder writes for its picture, at any
// settings; a flat white picture, coded to its last bit plane, comes within two words of it.
TEST(StreamFileTest, TheLargestStreamBoundsWhatTheEncoderWrites) {
    const std::string name = TempFile("stream_largest.bin");
    const struct {
        const char* name;
        bool flat;
        uint8_t color;
        int32_t levels, chromaShift, partition;
    } cases[] = {
        {"flat grey, no levels", true, 0, 0, 0, 0},
        {"flat colour, no levels", true, 1, 0, 0, 0},
        {"colour", false, 1, 5, 0, 0},
        {"grey", false, 0, 5, 0, 0},
        {"no levels", false, 1, 0, 0, 0},
        {"chroma shift", false, 1, 3, 2, 0},
        {"fewer layout levels", false, 1, 4, 0, -2},
        {"block grid", false, 1, 2, 0, 8},
        {"finest block grid", false, 1, 5, 1, 17},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cImage picture;
        MakePicture(picture, 40, 34, 9);
        if (c.flat)
            for (int32_t p = 0; p < 3; ++p)
                std::fill_n(picture.PlanePointer(p), picture.PlaneSize(p), int16_t(255));
        CodecParams params = Bytes(1 << 24);
        params.Color = c.color;
        params.Levels = c.levels;
        params.ChromaShift = c.chromaShift;
        params.Partition = c.partition;
        cImageCompression encoder;
        CompressCopy(encoder, picture, params);
        ASSERT_EQ(encoder.CompressError, "");
        ASSERT_TRUE(encoder.WriteToFile(name.c_str()));
        const int64_t written = int64_t(FileBytes(name).size() / 4);

        cImageCompression codec;
        ASSERT_TRUE(codec.LoadStreamFile(name.c_str()));
        EXPECT_EQ(codec.Capacity, written);
        ASSERT_TRUE(codec.StartDecoding(false));
        EXPECT_LE(written, codec.LargestStreamWords());
        if (c.flat && c.color == 0) {
            EXPECT_GE(written + 2, codec.LargestStreamWords());
        }
    }
    std::remove(name.c_str());
}

// A file is read as far as its passes go, up to the largest stream of its header at most: a
// 2 GiB file of 0s after its header, whose word 0 counts all of it, costs a few words (the
// file system stores none of the 0s), and random words are read no further than that largest
// stream. What is read decodes as the words the file and its word 0 allow would.
TEST(StreamFileTest, AFileIsReadOnlyAsFarAsItsPassesGo) {
    const std::string name = TempFile("stream_huge.bin");
    {
        const uint32_t words = uint32_t(1) << 29;
        WriteWords(name, {words, (words & 0xFFFFu) << 16 | 16384u,
                          16384u << 16 | 1u << 15 | 5u << 8 | 1u << 4, 0});
        std::filesystem::resize_file(name, uint64_t(words) * 4);
        cImageCompression codec;
        ASSERT_TRUE(codec.LoadStreamFile(name.c_str()));
        EXPECT_EQ(codec.FileWords, int64_t(words));
        EXPECT_EQ(codec.CountedWords, int64_t(words));
        EXPECT_LT(codec.Capacity, 100);
    }
    // Headers of 64 x 48 pictures of every kind of layout, then random words; word 0 counts
    // them all or a part of them.
    const struct {
        uint32_t color, levels;
        int32_t partition;
        uint32_t word0;
    } cases[] = {{1, 5, 0, 1u << 30},  {0, 5, 0, 1u << 30}, {1, 0, 0, 1u << 30},
                 {1, 3, -2, 1u << 30}, {1, 2, 7, 1u << 30}, {1, 5, 31, 1u << 30},
                 {1, 5, 0, 300},       {0, 2, 4, 900}};
    uint32_t seed = 1;
    for (const auto& c : cases) {
        for (int32_t k = 0; k <= 15; k += 5, ++seed) {
            SCOPED_TRACE(seed);
            std::vector<uint32_t> words = RandomWords(8000, seed);
            const uint32_t p = uint32_t(c.partition) & 0xFF;
            words[0] = c.word0;
            words[1] = 0xABCDu << 16 | 64u;
            words[2] = 48u << 16 | c.color << 15 | c.levels << 8 | 1u << 4 | p >> 4;
            // The first visit's flag set, and its k.
            words[3] = (p & 0xFu) << 28 | (words[3] & 0x07FFFFFFu) | 1u << 27;
            words[3] = (words[3] & ~(0xFu << 23)) | uint32_t(k) << 23;
            WriteWords(name, words);

            cImageCompression codec;
            ASSERT_TRUE(codec.LoadStreamFile(name.c_str()));
            const int64_t allowed = std::min<int64_t>(8000, int64_t(c.word0) + 1);
            EXPECT_LE(codec.Capacity, allowed);
            cImage decoded;
            codec.Decompress(decoded);
            ASSERT_EQ(codec.DecompressError, "");
            ASSERT_TRUE(codec.StartDecoding(false));
            const int64_t largest = codec.LargestStreamWords();
            EXPECT_LE(codec.Capacity, largest);
            EXPECT_TRUE(SamePicture(
                decoded,
                DecodedWords(words, size_t(std::min(allowed, std::max<int64_t>(largest, 4))))));
        }
    }
    std::remove(name.c_str());
}

} // namespace
