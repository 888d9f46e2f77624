// cBitStream: bit order, fields across word boundaries, the end of the buffer, finishing and
// the stream file.
#include "codec/BitStream.h"

#include "CodecTestAccess.h"
#include "CodecTestUtil.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <vector>

namespace {

using Access = cCodecTestAccess;

using codectest::FileBytes;
using codectest::TempFile;

// Bit i of the test pattern written by the capacity cases.
int PatternBit(int i) {
    return (i * 7 + 3) % 5 < 2 ? 1 : 0;
}

// The file bytes that the first `bits` pattern bits give when the stream keeps `storedWords`
// words after word 0 (the last one possibly partial) and word 0 holds `word0`.
std::vector<unsigned char> ExpectedFile(int bits, int storedWords, uint32_t word0) {
    std::vector<uint32_t> words(size_t(storedWords) + 1, 0);
    words[0] = word0;
    for (int i = 0; i < bits && i < storedWords * 32; ++i)
        if (PatternBit(i)) words[size_t(1 + i / 32)] |= 0x80000000u >> (i % 32);
    std::vector<unsigned char> bytes;
    for (uint32_t w : words)
        for (int b = 0; b < 4; ++b)
            bytes.push_back(static_cast<unsigned char>(w >> (8 * b)));
    return bytes;
}

TEST(BitStreamTest, NewStreamHasNoStorageAndEveryFieldZero) {
    cBitStream s;
    EXPECT_EQ(s.Words, nullptr);
    EXPECT_EQ(s.Capacity | Access::WritePos(s) | Access::WriteBit(s) | Access::OwnsBuffer(s) |
                  Access::Full(s),
              0);
    EXPECT_EQ(Access::Accumulator(s), 0u);
    // The read cursor stands where a rewind puts it: bit 31 of word 1.
    EXPECT_EQ(Access::ReadAt(s), 32);
    Access::PutBit(s, 1);
    EXPECT_EQ(Access::Full(s), 1);
    EXPECT_EQ(Access::GetBits(s, 8), 0);
}

TEST(BitStreamTest, FirstBitIsBit31OfWord1AndTheTopBitOfByte7) {
    cBitStream s;
    s.Allocate(3);
    EXPECT_EQ(s.Words[0], 3u);
    Access::PutBit(s, 1);
    for (int i = 1; i < 32; ++i)
        Access::PutBit(s, 0);
    EXPECT_EQ(Access::WritePos(s), 2);
    EXPECT_EQ(s.Words[1], 0x80000000u);
    const std::string name = TempFile("first_bit.bin");
    ASSERT_TRUE(s.WriteToFile(name.c_str()));
    const auto bytes = FileBytes(name);
    ASSERT_EQ(bytes.size(), 12u);
    EXPECT_EQ(bytes[7], 0x80);
    EXPECT_EQ(bytes[4] | bytes[5] | bytes[6], 0);
}

TEST(BitStreamTest, FieldStraddlingTwoWordsReadsBackWholeOrInParts) {
    cBitStream s;
    s.Allocate(4);
    Access::PutBits(s, 0, 28);
    Access::PutBits(s, 0xABCD, 16);
    EXPECT_EQ(s.Words[1] & 0xFu, 0xAu);
    EXPECT_EQ(Access::WriteBit(s), 12);
    Access::Finish(s);
    EXPECT_EQ(s.Words[2] >> 20, 0xBCDu);

    const std::vector<std::vector<int>> splits = {{16}, {4, 12}, {1, 3, 11, 1}};
    for (const auto& split : splits) {
        Access::RewindRead(s);
        EXPECT_EQ(Access::GetBits(s, 28), 0);
        uint32_t value = 0;
        for (int count : split)
            value = value << count | uint32_t(Access::GetBits(s, count));
        EXPECT_EQ(value, 0xABCDu) << "split into " << split.size() << " reads";
    }
}

// Pattern bits written one call each into a stream of `capacity` words.
struct CapacityCase {
    const char* name;
    int32_t capacity;
    int bits;
    int32_t full;    // Full after the writes
    uint32_t word0;  // word 0 after Finish
    int storedWords; // words after word 0 in the file
    size_t fileBytes;
};

class BitStreamCapacity : public testing::TestWithParam<CapacityCase> {};

TEST_P(BitStreamCapacity, FinishAndFileFollowTheWritePosition) {
    const CapacityCase& c = GetParam();
    cBitStream s;
    s.Allocate(c.capacity);
    for (int i = 0; i < c.bits; ++i)
        Access::PutBit(s, PatternBit(i));
    EXPECT_EQ(Access::Full(s), c.full);
    const std::string name = TempFile(std::string(c.name) + ".bin");
    ASSERT_TRUE(s.WriteToFile(name.c_str()));
    const auto bytes = FileBytes(name);
    ASSERT_EQ(bytes.size(), c.fileBytes);
    if (c.fileBytes > 0) {
        EXPECT_EQ(bytes, ExpectedFile(c.bits, c.storedWords, c.word0));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BitStreamCapacity,
    testing::Values(
        // 32 bits fill word 1; the 33rd write is refused and raises Full.
        CapacityCase{"cap2_33bits", 2, 33, 1, 2, 1, 8},
        CapacityCase{"cap2_32bits", 2, 32, 0, 2, 1, 8},
        // The 8 bits after word 1 go to the top of word 2, which becomes the partial word.
        CapacityCase{"cap4_40bits", 4, 40, 0, 2, 2, 12},
        // Two whole words: Finish stores a zero word 3.
        CapacityCase{"cap10_64bits", 10, 64, 0, 3, 3, 16}, CapacityCase{"cap1", 1, 5, 1, 1, 0, 4},
        CapacityCase{"cap0", 0, 5, 1, 0, 0, 0}, CapacityCase{"capNegative", -3, 5, 1, 0, 0, 0}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(BitStreamTest, FieldThatRunsPastTheLastWordKeepsItsHighBitsAndReadsAsZero) {
    cBitStream s;
    s.Allocate(3);
    Access::PutBits(s, 0xFFFFFFFFu, 32);
    Access::PutBits(s, 0, 24);
    Access::PutBits(s, 0xABCD, 16); // begins 8 bits before the end of word 2, the last word
    EXPECT_EQ(Access::WritePos(s), 3);
    EXPECT_EQ(Access::Full(s), 0);
    EXPECT_EQ(s.Words[2] & 0xFFu, 0xABu);
    Access::PutBits(s, 0, 0); // even an empty field is refused once the buffer is used up
    EXPECT_EQ(Access::Full(s), 1);
    Access::Finish(s);
    EXPECT_EQ(s.Words[0], 3u);

    Access::RewindRead(s);
    EXPECT_EQ(Access::GetBits(s, 31), INT32_MAX);
    EXPECT_EQ(Access::GetBits(s, 1), 1);
    EXPECT_EQ(Access::GetBits(s, 24), 0);
    EXPECT_EQ(Access::GetBits(s, 16), 0);
    EXPECT_TRUE(Access::ReadExhausted(s));
    EXPECT_EQ(Access::GetBits(s, 1), 0);
}

struct SignedCase {
    uint32_t byte;
    int32_t value;
};

class BitStreamSigned : public testing::TestWithParam<SignedCase> {};

TEST_P(BitStreamSigned, EightBitFieldIsSignExtended) {
    cBitStream s;
    s.Allocate(2);
    Access::PutBits(s, GetParam().byte, 8);
    Access::Finish(s);
    Access::RewindRead(s);
    EXPECT_EQ(Access::GetSignedBits(s, 8), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Cases, BitStreamSigned,
                         testing::Values(SignedCase{0xFE, -2}, SignedCase{0x7F, 127},
                                         SignedCase{0x80, -128}, SignedCase{0x00, 0},
                                         SignedCase{0xFF, -1}));

TEST(BitStreamTest, GetBitsOfZeroReturnsZeroAndDoesNotMove) {
    cBitStream s;
    s.Allocate(2);
    Access::PutBits(s, 0xFFFFFFFFu, 32);
    Access::ReadAt(s) = 32 + 5;
    EXPECT_EQ(Access::GetBits(s, 0), 0);
    EXPECT_EQ(Access::ReadPos(s), 1);
    EXPECT_EQ(Access::ReadBit(s), 5);
}

TEST(BitStreamTest, FinishTwiceGivesTheSameBuffer) {
    cBitStream s;
    s.Allocate(5);
    Access::PutBits(s, 0x12345, 20);
    Access::Finish(s);
    const auto once = codectest::StreamWords(s, 5);
    Access::Finish(s);
    EXPECT_EQ(codectest::StreamWords(s, 5), once);
}

// A stream without storage but with a capacity: the state that a failed allocation leaves.
TEST(BitStreamTest, StreamWithoutStorageRefusesWritesReadsZeroAndWritesAnEmptyFile) {
    cBitStream s;
    Access::Resize(s, 100);
    EXPECT_EQ(s.Capacity, 100);
    EXPECT_EQ(s.Words, nullptr);
    EXPECT_EQ(Access::OwnsBuffer(s), 0);
    Access::PutBits(s, 7, 3);
    EXPECT_EQ(Access::Full(s), 1);
    Access::RewindRead(s);
    EXPECT_EQ(Access::GetBits(s, 3), 0);
    EXPECT_EQ(Access::GetSignedBits(s, 3), 0);
    const std::string name = TempFile("no_storage.bin");
    ASSERT_TRUE(s.WriteToFile(name.c_str()));
    EXPECT_TRUE(FileBytes(name).empty());
}

TEST(BitStreamTest, ResizeOfAnOwnedBufferReallocatesAndResets) {
    cBitStream s;
    s.Allocate(1);
    Access::PutBit(s, 1);
    EXPECT_EQ(Access::Full(s), 1);
    Access::ReadAt(s) = 99;
    Access::Resize(s, 6);
    EXPECT_EQ(s.Words[0], 6u);
    EXPECT_EQ(Access::Full(s), 0);
    EXPECT_EQ(Access::WritePos(s), 1);
    EXPECT_EQ(Access::ReadAt(s), 32);
    Access::Resize(s, 0);
    EXPECT_EQ(s.Words, nullptr);
    EXPECT_EQ(Access::OwnsBuffer(s), 0);
}

TEST(BitStreamTest, WriteToFileReportsAFileThatCannotBeCreated) {
    cBitStream s;
    s.Allocate(2);
    errno = 0;
    EXPECT_FALSE(s.WriteToFile(TempFile("no_such_folder/stream.bin").c_str()));
    EXPECT_NE(errno, 0);
}

// A device that is always full: a stream small enough for the file's buffer fails when it is
// closed, a larger one while it is written; either way errno names the full device.
TEST(BitStreamTest, WriteToFileOnAFullDeviceSaysSo) {
    std::FILE* probe = std::fopen("/dev/full", "wb");
    if (!probe) GTEST_SKIP() << "no /dev/full";
    std::fclose(probe);
    for (const int32_t words : {2, 1 << 14}) {
        const std::vector<uint32_t> stream(size_t(words), 0x5A5A5A5Au);
        cBitStream s;
        ASSERT_TRUE(s.LoadWords(stream.data(), words));
        errno = 0;
        EXPECT_FALSE(s.WriteToFile("/dev/full")) << words << " words";
        EXPECT_EQ(errno, ENOSPC) << words << " words";
    }
}

TEST(BitStreamTest, LoadedWordsReadBackAsWritten) {
    cBitStream written;
    written.Allocate(4);
    Access::PutBits(written, 0x5A5, 12);
    Access::PutBits(written, 0x7FFFFFFF, 31);
    Access::Finish(written);

    cBitStream loaded;
    ASSERT_TRUE(loaded.LoadWords(written.Words.get(), 4));
    EXPECT_EQ(loaded.Capacity, 4);
    EXPECT_EQ(Access::GetBits(loaded, 12), 0x5A5);
    EXPECT_EQ(Access::GetBits(loaded, 31), 0x7FFFFFFF);
    // Nothing can be appended to a loaded stream.
    Access::PutBit(loaded, 1);
    EXPECT_EQ(Access::Full(loaded), 1);
}

TEST(BitStreamTest, StreamFileReadsBackAndATrailingPartialWordIsDropped) {
    cBitStream written;
    written.Allocate(8);
    Access::PutBits(written, 0xCAFE, 16);
    Access::PutBits(written, 0xBEEF, 16);
    Access::PutBits(written, 0x3, 2);
    const std::string name = TempFile("readback.bin");
    ASSERT_TRUE(written.WriteToFile(name.c_str()));

    cBitStream read;
    ASSERT_TRUE(read.ReadFromFile(name.c_str()));
    EXPECT_EQ(read.Capacity, 3);
    EXPECT_EQ(codectest::StreamWords(read, 3), codectest::StreamWords(written, 3));

    // Two stray bytes after the last whole word are not part of the stream.
    {
        std::FILE* f = std::fopen(name.c_str(), "ab");
        ASSERT_NE(f, nullptr);
        std::fputc(0xFF, f);
        std::fputc(0xFF, f);
        std::fclose(f);
    }
    ASSERT_TRUE(read.ReadFromFile(name.c_str()));
    EXPECT_EQ(read.Capacity, 3);

    errno = 0;
    EXPECT_FALSE(read.ReadFromFile(TempFile("missing.bin").c_str()));
    EXPECT_NE(errno, 0);
}

} // namespace
