// The codec drivers: budget and stream size, the header bytes, the stream file, colour off,
// lossless coefficients with a large budget, refused input and refused stream headers.
#include "codec/ImageCompression.h"

#include "CodecTestAccess.h"
#include "CodecTestUtil.h"
#include "wavelet/WaveletPelk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

using Access = cCodecTestAccess;

using codectest::CompressCopy;
using codectest::FileBytes;
using codectest::MakePicture;
using codectest::PlaneOf;
using codectest::SamePicture;
using codectest::TempFile;

// Builds CodecParams from a bit rate and a byte budget and leaves every other field at its
// default, so Levels, Partition, ChromaShift and SigLimit here are whatever CodecParams starts
// with; colour is on unless asked otherwise.
CodecParams Target(float bpp, int32_t bytes = 0, uint8_t color = 1) {
    CodecParams p;
    p.Color = color;
    p.Bpp = bpp;
    p.Bytes = bytes;
    return p;
}

// The 512 x 512 picture of the driver cases, made once.
const cImage& Picture512() {
    // The function-local static is built on first use only, so every case that asks for the 512 x
    // 512 picture shares one copy generated with seed 7.
    static const cImage picture = [] {
        cImage p;
        MakePicture(p, 512, 512, 7);
        return p;
    }();
    return picture;
}

// One budget case: the params sent to Compress and the capacity in 32-bit words that Compress is
// expected to settle on.
struct SizeCase {
    const char* name;
    CodecParams params;
    int32_t words;
};

class CodecBudget : public testing::TestWithParam<SizeCase> {};

TEST_P(CodecBudget, FilledStreamFileIsExactlyTheBudget) {
    const SizeCase& c = GetParam();
    cImageCompression codec;
    // CompressCopy codes a copy, so the shared picture from Picture512 stays the same for the next
    // case.
    CompressCopy(codec, Picture512(), c.params);
    ASSERT_EQ(codec.CompressError, "");
    EXPECT_EQ(codec.Capacity, c.words);
    // Full reads 1 here because a 512 x 512 picture needs far more than any of these budgets, so
    // the coder stops only when the budget runs out.
    EXPECT_EQ(Access::Full(codec), 1);
    const std::string name = TempFile(std::string(c.name) + ".bin");
    ASSERT_TRUE(codec.WriteToFile(name.c_str()));
    const auto bytes = FileBytes(name);
    // A filled stream is written in full: capacity words of four bytes each, so 819 words make a
    // 3276-byte file.
    ASSERT_EQ(bytes.size(), size_t(c.words) * 4);
    // Word 0 is assembled little-endian from the first four bytes; for a filled stream it holds
    // the capacity itself.
    EXPECT_EQ(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24, c.words);
}

// Worked budgets: 512 * 512 pixels at 0.1 bpp is 26214.4 bits, 3276.8 bytes, and the case expects
// 819 words; 2000 bytes is exactly 500 words, 2001 bytes rounds up to 501, and 13 bytes rounds up
// to 4.
INSTANTIATE_TEST_SUITE_P(Cases, CodecBudget,
                         testing::Values(SizeCase{"bpp0_1", Target(0.1f), 819},
                                         SizeCase{"bytes2000", Target(0.0f, 2000), 500},
                                         SizeCase{"bytes2001", Target(0.0f, 2001), 501},
                                         SizeCase{"bytes13", Target(0.0f, 13), 4}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(CodecTest, HeaderOfTheCommandsParametersReadsAsSpelledOut) {
    cImageCompression codec;
    CompressCopy(codec, Picture512(), Target(0.1f));
    const std::string name = TempFile("header.bin");
    ASSERT_TRUE(codec.WriteToFile(name.c_str()));
    const auto bytes = FileBytes(name);
    ASSERT_GE(bytes.size(), 12u);
    // Takes bytes 4 to 11, the two words after the length word, to check the header apart from the
    // stream length.
    const std::vector<unsigned char> header(bytes.begin() + 4, bytes.begin() + 12);
    // These eight bytes are pinned for Target(0.1f) on this picture, so a change to a default
    // parameter or to the order or width of a header field changes them and fails the test.
    EXPECT_EQ(header, (std::vector<unsigned char>{0x00, 0x02, 0x33, 0x03, 0x10, 0x85, 0x00, 0x02}));
}

TEST(CodecTest, UnfilledStreamEndsWithThePartialWordCountedInWord0) {
    cImage picture;
    MakePicture(picture, 40, 24, 3);
    cImageCompression codec;
    // A 1 MiB budget is far beyond what a 40 x 24 picture needs, so coding ends before the budget
    // and Full stays 0.
    CompressCopy(codec, picture, Target(0.0f, 1 << 20));
    ASSERT_EQ(codec.CompressError, "");
    EXPECT_EQ(Access::Full(codec), 0);
    const std::string name = TempFile("unfilled.bin");
    ASSERT_TRUE(codec.WriteToFile(name.c_str()));
    const auto bytes = FileBytes(name);
    const uint32_t word0 = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                           uint32_t(bytes[3]) << 24;
    // For an unfilled stream, word 0 records the write position rather than the capacity.
    EXPECT_EQ(int32_t(word0), Access::WritePos(codec));
    // The file holds word 0 plus one words, not the whole capacity. The requested 1 << 20 bytes is
    // 262144 words, whose low 16 bits are 0, so the budget field checked next must read 0.
    EXPECT_EQ(bytes.size(), (size_t(word0) + 1) * 4);
    // The budget field still carries the low 16 bits of the requested capacity.
    EXPECT_EQ(codec.Words[1] >> 16, uint32_t((1 << 20) / 4) & 0xFFFFu);
}

// With a budget that finishes every pass, decoding gives the transformed coefficients clipped
// to magnitude 127, inverse-transformed.
struct LosslessCase {
    // Each case picks a size, a number of transform levels and a Partition value, which go
    // straight into CodecParams.
    const char* name;
    int32_t width;
    int32_t height;
    int32_t levels;
    int32_t partition;
};

class CodecLossless : public testing::TestWithParam<LosslessCase> {};

TEST_P(CodecLossless, DecodedCoefficientsAreTheTransformedOnesClippedTo127) {
    const LosslessCase& c = GetParam();
    cImage picture;
    MakePicture(picture, c.width, c.height, 11);
    // 4 MiB is enough for every pass on these small pictures; the test then confirms this with
    // Full being 0.
    CodecParams params = Target(0.0f, 1 << 22);
    params.Levels = c.levels;
    params.Partition = c.partition;

    cImage expected;
    expected.Assign(picture);
    // The expected image is built by hand: YUV, a halving shift, the forward transform, clipping,
    // the inverse transform and the shift back. The test passes only if the codec's decode equals
    // this chain.
    expected.ConvertToYUV();
    expected.ShiftDown(1);
    cWavelet_Pelk filter;
    filter.ForwardImage(expected, c.levels);
    // Clipping runs over each plane's own PlaneSize, so chroma planes of a different size are
    // clipped over their real extent.
    for (int p = 0; p < 3; ++p) {
        int16_t* s = expected.PlanePointer(p);
        for (int64_t i = 0; i < expected.PlaneSize(p); ++i)
            s[i] = static_cast<int16_t>(std::clamp<int32_t>(s[i], -127, 127));
    }
    filter.InverseImage(expected, c.levels);
    expected.ShiftUp(1);

    cImageCompression codec;
    cImage decoded;
    // The same image is compressed and then decoded into, so what is compared is the decode,
    // written over the input.
    decoded.Assign(picture);
    codec.Params = params;
    codec.Allocate(1);
    codec.Compress(decoded);
    ASSERT_EQ(codec.CompressError, "");
    EXPECT_EQ(Access::Full(codec), 0);
    codec.Decompress(decoded);
    ASSERT_EQ(codec.DecompressError, "");
    EXPECT_TRUE(SamePicture(decoded, expected));
}

// The cases vary Partition as zero, negative (-2) and positive (3), use odd sizes such as 37 x 23,
// and include levels 0 on a 9 x 5 picture.
INSTANTIATE_TEST_SUITE_P(Cases, CodecLossless,
                         testing::Values(LosslessCase{"square5Levels", 64, 64, 5, 0},
                                         LosslessCase{"oddSizes", 37, 23, 3, 0},
                                         LosslessCase{"fewerLayoutLevels", 48, 40, 4, -2},
                                         LosslessCase{"blockGrid", 50, 44, 2, 3},
                                         LosslessCase{"noTransform", 9, 5, 0, 0}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(CodecTest, ColourOffLeavesChromaZeroAndCodesNoChromaVisit) {
    cImage picture;
    MakePicture(picture, 33, 20, 5);
    cImageCompression grey;
    cImage decoded;
    decoded.Assign(picture);
    // Colour 0 with a 1 MiB budget, so the grey run also codes to completion.
    grey.Params = Target(0.0f, 1 << 20, 0);
    grey.Allocate(1);
    grey.Compress(decoded);
    ASSERT_EQ(grey.CompressError, "");
    grey.Decompress(decoded);
    // Even with colour off, the decode comes back in YUV form with both chroma planes all zero.
    ASSERT_EQ(decoded.Format, FORMAT_YUV);
    for (int p : {1, 2}) {
        const auto chroma = PlaneOf(decoded, p);
        EXPECT_TRUE(std::all_of(chroma.begin(), chroma.end(), [](int16_t s) { return s == 0; }));
    }

    // Luma decodes exactly as in colour, from a shorter stream.
    cImageCompression colour;
    cImage colourDecoded;
    colourDecoded.Assign(picture);
    colour.Params = Target(0.0f, 1 << 20, 1);
    colour.Allocate(1);
    colour.Compress(colourDecoded);
    colour.Decompress(colourDecoded);
    // The luma plane from the grey run must match the colour run sample for sample, while the grey
    // stream must end at a smaller write position.
    EXPECT_EQ(PlaneOf(decoded, 0), PlaneOf(colourDecoded, 0));
    EXPECT_LT(Access::WritePos(grey), Access::WritePos(colour));
}

TEST(CodecTest, DecompressLeavesTheStreamAsWrittenSoItCanStillBeSaved) {
    cImage picture;
    MakePicture(picture, 16, 16, 1);
    cImageCompression codec;
    // 2 bpp on 16 x 16 gives a 64-byte budget.
    CompressCopy(codec, picture, Target(2.0f));
    const std::string before = TempFile("before.bin");
    ASSERT_TRUE(codec.WriteToFile(before.c_str()));
    cImage decoded;
    // Decompress must leave Words and the length word alone; any change would show as a difference
    // between the two files.
    codec.Decompress(decoded);
    const std::string after = TempFile("after.bin");
    ASSERT_TRUE(codec.WriteToFile(after.c_str()));
    EXPECT_EQ(FileBytes(before), FileBytes(after));
}

TEST(CodecTest, StreamFileDecodesAsTheStreamInMemory) {
    cImage picture;
    MakePicture(picture, 30, 18, 2);
    cImageCompression codec;
    CompressCopy(codec, picture, Target(1.5f));
    const std::string name = TempFile("roundtrip.bin");
    ASSERT_TRUE(codec.WriteToFile(name.c_str()));
    cImage fromMemory;
    codec.Decompress(fromMemory);

    cImageCompression reader;
    // The reader gets its parameters only from the file, so the check that Levels is 5 shows the
    // level count travelled in the header; Target set no Levels of its own.
    ASSERT_TRUE(reader.ReadFromFile(name.c_str()));
    cImage fromFile;
    reader.Decompress(fromFile);
    EXPECT_EQ(reader.DecompressError, "");
    EXPECT_EQ(reader.Params.Levels, 5);
    // Decoding from the file must match decoding from the codec that wrote it, so the file carries
    // everything the decoder needs.
    EXPECT_TRUE(SamePicture(fromMemory, fromFile));
}

// Input that the header cannot carry is not coded at all: no stream, the picture untouched.
struct RefusedCase {
    const char* name;
    CodecParams params;
    int32_t width;
    int32_t height;
};

class CodecRefusesInput : public testing::TestWithParam<RefusedCase> {};

TEST_P(CodecRefusesInput, CompressCodesNothingAndSaysWhy) {
    const RefusedCase& c = GetParam();
    cImage picture;
    MakePicture(picture, c.width, c.height, 4);
    cImage untouched;
    untouched.Assign(picture);
    cImageCompression codec;
    // Allocate(1) runs before Compress, yet after a refusal Words must still be null.
    codec.Params = c.params;
    codec.Allocate(1);
    codec.Compress(picture);
    // The error text must be exactly what CheckCompressInput reports for the same params and size,
    // so both paths share one verdict.
    EXPECT_EQ(codec.CompressError, CheckCompressInput(c.params, c.width, c.height));
    EXPECT_NE(codec.CompressError, "");
    EXPECT_EQ(codec.Words, nullptr);
    EXPECT_TRUE(SamePicture(picture, untouched));
    const std::string name = TempFile(std::string(c.name) + ".bin");
    // Writing a refused codec still succeeds, but the file it leaves is empty.
    ASSERT_TRUE(codec.WriteToFile(name.c_str()));
    EXPECT_TRUE(FileBytes(name).empty());
}

// Changes one int32 field through a pointer to member on a 4 bpp base. On 16 x 16 that base is
// 1024 bits, or 128 bytes, so any refusal comes from the changed field and not from the budget.
CodecParams With(int32_t CodecParams::*field, int32_t value) {
    CodecParams p = Target(4.0f);
    p.*field = value;
    return p;
}

// Together with the 13-byte case above, bytes12 puts the smallest accepted byte budget at 13.
INSTANTIATE_TEST_SUITE_P(
    Cases, CodecRefusesInput,
    testing::Values(RefusedCase{"bytes12", Target(0.0f, 12), 16, 16},
                    RefusedCase{"bytesZero", Target(0.0f, 0), 16, 16},
                    RefusedCase{"bytesNegative", Target(0.0f, -100), 16, 16},
                    RefusedCase{"bppTooSmall", Target(0.1f), 16, 16},
                    RefusedCase{"width65536", Target(0.0f, 4000), 65536, 1},
                    RefusedCase{"levels16", With(&CodecParams::Levels, 16), 16, 16},
                    RefusedCase{"chromaShift8", With(&CodecParams::ChromaShift, 8), 16, 16},
                    RefusedCase{"sigLimit2", With(&CodecParams::SigLimit, 2), 16, 16},
                    RefusedCase{"partition200", With(&CodecParams::Partition, 200), 16, 16},
                    RefusedCase{"partitionAboveWidth", With(&CodecParams::Partition, 17), 16, 16}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(CodecTest, CompressOfAnEmptyPictureCodesNothing) {
    cImage empty;
    cImageCompression codec;
    codec.Params = Target(1.0f);
    codec.Allocate(1);
    // A default cImage has no pixels, so Compress refuses it and allocates no words.
    codec.Compress(empty);
    EXPECT_NE(codec.CompressError, "");
    EXPECT_EQ(codec.Words, nullptr);
}

TEST(CodecTest, CompressWithoutAnEarlierAllocateStillCodes) {
    cImage picture;
    MakePicture(picture, 16, 16, 9);
    cImageCompression codec;
    codec.Params = Target(1.0f);
    // Compress sizes the stream itself: 16 x 16 at 1 bpp is 256 bits, or 32 bytes, or 8 words, and
    // that small budget is filled.
    codec.Compress(picture);
    EXPECT_EQ(codec.CompressError, "");
    EXPECT_EQ(codec.Capacity, 8);
    EXPECT_EQ(Access::Full(codec), 1);
}

// A stream header written field by field, followed by `words` more words of `fill`.
std::vector<uint32_t> HeaderStream(uint32_t width, uint32_t height, uint32_t color, uint32_t levels,
                                   int32_t partition, int32_t words, uint32_t fill) {
    cBitStream s;
    // Capacity is four words plus the requested fill words; the header fields total 68 bits, so
    // the fill words that follow do not start on a word boundary.
    s.Allocate(4 + words);
    Access::PutBits(s, 0xFFFF, 16);
    Access::PutBits(s, width, 16);
    Access::PutBits(s, height, 16);
    Access::PutBit(s, static_cast<int32_t>(color));
    Access::PutBits(s, 0, 3);
    Access::PutBits(s, levels, 4);
    Access::PutBits(s, 1, 4);
    // A negative partition is cast to unsigned and only its low 8 bits are written, so the field
    // holds its two's-complement byte.
    Access::PutBits(s, static_cast<uint32_t>(partition), 8);
    // Fill words are written until the write position reaches capacity, so the whole allocation is
    // used.
    while (Access::WritePos(s) < s.Capacity)
        Access::PutBits(s, fill, 32);
    Access::Finish(s);
    return std::vector<uint32_t>(s.Words.get(), s.Words.get() + s.Capacity);
}

// One header to feed the decoder, with refused saying whether Decompress should reject it.
struct HostileCase {
    const char* name;
    uint32_t width;
    uint32_t height;
    uint32_t color;
    uint32_t levels;
    int32_t partition;
    bool refused;
};

class CodecHostileHeader : public testing::TestWithParam<HostileCase> {};

TEST_P(CodecHostileHeader, RefusedBeforeAnythingIsAllocatedOrDecodedSafely) {
    const HostileCase& c = GetParam();
    const auto words =
        HeaderStream(c.width, c.height, c.color, c.levels, c.partition, 40, 0xA5A5F00Fu);
    cImageCompression codec;
    // LoadWords installs the words directly, with no Compress call beforehand.
    ASSERT_TRUE(codec.LoadWords(words.data(), int32_t(words.size())));
    cImage picture;
    // The 3 x 3 picture starts out owned and formatted, so a refusal that leaves Owned and Format
    // at 0 shows the picture was reset before anything was decoded.
    MakePicture(picture, 3, 3, 0);
    codec.Decompress(picture);
    if (c.refused) {
        EXPECT_NE(codec.DecompressError, "");
        EXPECT_EQ(picture.Owned, 0);
        EXPECT_EQ(picture.Format, 0);
        for (int32_t plane = 0; plane < 3; ++plane)
            EXPECT_EQ(Access::Groups(codec, plane), nullptr) << "plane " << plane;
    } else {
        EXPECT_EQ(codec.DecompressError, "");
        EXPECT_EQ(picture.Owned, 1);
        EXPECT_EQ(picture.Width, int32_t(c.width));
        EXPECT_EQ(picture.Height, int32_t(c.height));
    }
}

// Notes on the cases: justAboveLimit is one row more than 16384 x 16384; partition 11 exceeds
// width 10; partition -3 is larger in magnitude than levels 2; and 7 x 7 with partition 4 is
// refused in colour but accepted in grey, so that check depends on the colour flag.
INSTANTIATE_TEST_SUITE_P(
    Cases, CodecHostileHeader,
    testing::Values(HostileCase{"largest", 65535, 65535, 1, 5, 0, true},
                    HostileCase{"justAboveLimit", 16384, 16385, 0, 5, 0, true},
                    HostileCase{"partitionAboveWidth", 10, 300, 1, 5, 11, true},
                    HostileCase{"negativeDyadicLevels", 10, 10, 1, 2, -3, true},
                    HostileCase{"chromaGridOverrun", 7, 7, 1, 5, 4, true},
                    HostileCase{"chromaGridOverrunGrey", 7, 7, 0, 5, 4, false},
                    HostileCase{"fifteenLevelsTinyPicture", 3, 2, 1, 15, 0, false},
                    HostileCase{"blockGrid", 31, 29, 1, 3, 5, false},
                    HostileCase{"zeroByZero", 0, 0, 1, 5, 0, true},
                    HostileCase{"wideButZeroHigh", 65535, 0, 1, 5, 0, true}),
    [](const auto& test) { return std::string(test.param.name); });

// Without words its header reads as 0s: a picture without pixels, which is refused.
TEST(CodecTest, StreamWithoutWordsIsRefused) {
    cImageCompression codec;
    cImage picture;
    // Decompress is called on a codec that never compressed or loaded anything.
    codec.Decompress(picture);
    EXPECT_EQ(codec.DecompressError, "The stream describes a 0 x 0 picture, which has no pixels.");
    EXPECT_EQ(picture.Owned, 0);
}

// The stream's words as a file would hold them.
std::vector<uint32_t> StreamWords(const cImageCompression& codec) {
    // Comparing two such vectors compares stream lengths as well as contents, because a shorter
    // stream gives a shorter vector.
    return std::vector<uint32_t>(codec.Words.get(), codec.Words.get() + codec.FileLength());
}

// Coding luma and chroma side by side gives the stream of coding them in turn, bit for bit: at
// budgets that fill in the first band, in the middle and never, in colour and grey, for one
// codec used again and again; and decoding on two threads gives the same picture.
TEST(CodecTest, SideBySideCodingGivesTheSameStreamAndPicture) {
    struct Size {
        int32_t width, height;
    };
    // Both codecs are reused for all 70 runs, 5 sizes by 7 bit rates by 2 colour settings, so
    // state left over from one Compress or Decompress must not change the next.
    cImageCompression inTurn, sideBySide;
    // sideBySide gets two threads and SideBySidePixels 0, while inTurn keeps its defaults.
    sideBySide.Threads = 2;
    sideBySide.SideBySidePixels = 0;
    for (const Size size : {Size{1, 1}, Size{3, 2}, Size{37, 29}, Size{64, 64}, Size{151, 99}}) {
        for (const float bpp : {0.0f, 0.05f, 0.5f, 1.0f, 4.0f, 16.0f, 40.0f}) {
            for (const uint8_t color : {uint8_t(1), uint8_t(0)}) {
                CodecParams params;
                params.Color = color;
                params.Bpp = bpp;
                // Bytes 13 is set alongside each bit rate, so the 0.0 bpp runs still have the
                // smallest accepted budget.
                params.Bytes = 13;
                cImage a, b;
                // The seed includes the colour flag, so the grey and colour runs at one size start
                // from different pictures.
                MakePicture(a, size.width, size.height, uint32_t(size.width + color));
                // Noise in a corner: dense significance in every band, as a budget fills.
                std::mt19937 random(uint32_t(size.width));
                for (int p = 0; p < 3; ++p)
                    for (int64_t i = 0; i < a.PlaneSamples() / 3; ++i)
                        a.PlanePointer(p)[i] = static_cast<int16_t>(random() % 256);
                // b is copied after the noise goes in, so both codecs code identical input.
                b.Assign(a);
                inTurn.Params = params;
                sideBySide.Params = params;
                inTurn.Compress(a);
                sideBySide.Compress(b);
                // The errors are compared rather than required to be empty, so both codecs must
                // accept and refuse the same runs.
                EXPECT_EQ(inTurn.CompressError, sideBySide.CompressError);
                EXPECT_EQ(StreamWords(inTurn), StreamWords(sideBySide))
                    << size.width << " x " << size.height << " at " << bpp << " bpp, colour "
                    << int(color);
                // Decoding with the planes transformed back side by side, too.
                inTurn.Decompress(a);
                sideBySide.Decompress(b);
                EXPECT_TRUE(codectest::SamePicture(a, b));
            }
        }
    }
}

} // namespace
