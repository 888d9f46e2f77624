// The size budget and the checks of the encoder's input and the decoder's header.
#include "codec/CodecParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// Builds default parameters with only the bits-per-pixel target set, so every other field keeps
// the value the encoder starts from.
CodecParams WithBpp(float bpp) {
    CodecParams p;
    p.Bpp = bpp;
    return p;
}

// Builds default parameters with only the byte target set. A byte target rounds up to whole 32-bit
// words: 2000 bytes give 500 words, 2001 give 501, and -5 gives (-5 + 3) >> 2 = -1.
CodecParams WithBytes(int32_t bytes) {
    CodecParams p;
    p.Bytes = bytes;
    return p;
}

// One budget expectation: a target, a picture size and the exact budget in 32-bit words that
// BudgetWords must return.
struct BudgetCase {
    const char* name;
    CodecParams params;
    int32_t width;
    int32_t height;
    int64_t words;
};

class BudgetTable : public testing::TestWithParam<BudgetCase> {};

// The result is compared exactly, so a budget that is one word too high or too low fails. The
// float cases below depend on this.
TEST_P(BudgetTable, BudgetIsTheExactProductTruncated) {
    const BudgetCase& c = GetParam();
    EXPECT_EQ(BudgetWords(c.params, c.width, c.height), c.words);
}

// A bpp budget is bits truncated, then shifted right by 5. For example, 0.1f * 512 * 512 is
// 26214.4 bits, which becomes 26214 bits and then 819 words. Negative targets keep their sign, a
// NaN target gives 0, and overlarge products stop at 2^62.
INSTANTIATE_TEST_SUITE_P(
    Cases, BudgetTable,
    testing::Values(
        BudgetCase{"bpp0_1", WithBpp(0.1f), 512, 512, 819},
        // 0.7f is 0.69999998...: 215039.996 bits, not 215040.
        BudgetCase{"bpp0_7", WithBpp(0.7f), 640, 480, 6719},
        // 0.01f is 0.0099999998: 4799.9999 bits, not 4800.
        BudgetCase{"bpp0_01", WithBpp(0.01f), 800, 600, 149},
        BudgetCase{"bpp4", WithBpp(4.0f), 512, 512, 32768},
        // A product that needs more than 53 bits of significand: 65535 * 65535 * (1 - 2^-24)
        // = 4294836225 - 255.99... bits.
        BudgetCase{"bppBelowOne", WithBpp(std::nextafter(1.0f, 0.0f)), 65535, 65535,
                   (4294836225LL - 256) >> 5},
        // Sample counts far beyond any stream stay exact.
        BudgetCase{"hugePictureHalfBpp", WithBpp(0.5f), INT32_MAX, INT32_MAX,
                   (int64_t(INT32_MAX) * INT32_MAX / 2) >> 5},
        BudgetCase{"hugePictureTinyBpp", WithBpp(std::ldexp(1.0f, -40)), INT32_MAX, INT32_MAX,
                   (int64_t(INT32_MAX) * INT32_MAX >> 40) >> 5},
        BudgetCase{"hugePictureTooMuch", WithBpp(4.0f), INT32_MAX, INT32_MAX, int64_t(1) << 62},
        BudgetCase{"bytes2000", WithBytes(2000), 512, 512, 500},
        BudgetCase{"bytes2001", WithBytes(2001), 512, 512, 501},
        BudgetCase{"bytesMax", WithBytes(INT32_MAX), 512, 512, (int64_t(INT32_MAX) + 3) >> 2},
        BudgetCase{"bytesZero", WithBytes(0), 512, 512, 0},
        BudgetCase{"bytesNegative", WithBytes(-5), 512, 512, -1},
        BudgetCase{"bppNegative", WithBpp(-0.1f), 512, 512, -820},
        BudgetCase{"bppNaN", WithBpp(std::numeric_limits<float>::quiet_NaN()), 512, 512, 0},
        BudgetCase{"bppHuge", WithBpp(3e38f), 512, 512, int64_t(1) << 62}),
    [](const auto& test) { return std::string(test.param.name); });

// The smallest workable target is the edge of the budget: it gives 4 words, the next float
// below gives fewer.
TEST(CodecParamsTest, SmallestBppIsTheFirstFloatThatHoldsTheHeader) {
    // The sizes include 1 x 1 and the odd 3 x 7, where a single float step moves the budget by
    // very few bits.
    for (const auto& [w, h] : {std::pair{512, 512}, std::pair{640, 480}, std::pair{1, 1},
                               std::pair{65535, 4095}, std::pair{3, 7}}) {
        // SmallestBpp must land exactly on the lower edge. The next float below it must drop under
        // kMinBudgetWords, so a value rounded even one step upward fails.
        const float bpp = SmallestBpp(w, h);
        EXPECT_EQ(BudgetWords(WithBpp(bpp), w, h), kMinBudgetWords) << w << " x " << h;
        EXPECT_LT(BudgetWords(WithBpp(std::nextafter(bpp, 0.0f)), w, h), kMinBudgetWords);
        // LargestBpp is the matching upper edge: its budget stays within kMaxBudgetWords, and the
        // next float above it exceeds that.
        const float most = LargestBpp(w, h);
        EXPECT_LE(BudgetWords(WithBpp(most), w, h), kMaxBudgetWords) << w << " x " << h;
        EXPECT_GT(BudgetWords(WithBpp(std::nextafter(most, INFINITY)), w, h), kMaxBudgetWords);
    }
    // 0.00048828125 is 2^-11. With 512 * 512 samples that is 128 bits, which is 4 words.
    EXPECT_EQ(SmallestBpp(512, 512), 0.00048828125f);
    // A byte target ignores the picture size, so 1 x 1 serves as well as any other size. 13 bytes
    // rounds up to 4 words, and 12 bytes to 3.
    EXPECT_EQ(BudgetWords(WithBytes(kMinTargetBytes), 1, 1), kMinBudgetWords);
    EXPECT_LT(BudgetWords(WithBytes(kMinTargetBytes - 1), 1, 1), kMinBudgetWords);
}

// One encoder-input check: the parameters and the picture size, plus text that the returned
// sentence must contain.
struct CheckCase {
    const char* name;
    CodecParams params;
    int32_t width;
    int32_t height;
    const char* mentions; // text the sentence must hold; null when the input is fine
};

class CompressInputCheck : public testing::TestWithParam<CheckCase> {};

// Changes one int32_t field through a pointer to member. The 8 bpp base passes the other checks
// for the sizes used, so the field being changed is the only thing that can be refused.
CodecParams Set(int32_t CodecParams::*field, int32_t value) {
    CodecParams p = WithBpp(8.0f);
    p.*field = value;
    return p;
}

// An accepted input must give an empty string. A refused one must contain the expected text and
// end with a period, so each message is a complete sentence.
TEST_P(CompressInputCheck, NamesWhatDoesNotFit) {
    const CheckCase& c = GetParam();
    const std::string fault = CheckCompressInput(c.params, c.width, c.height);
    if (!c.mentions) {
        EXPECT_EQ(fault, "");
        return;
    }
    EXPECT_NE(fault.find(c.mentions), std::string::npos) << fault;
    EXPECT_EQ(fault.back(), '.') << fault;
}

// Color 2 lies outside the accepted 0 or 1.
CodecParams ColorTwo() {
    CodecParams p = WithBpp(8.0f);
    p.Color = 2;
    return p;
}

// Grey parameters skip the chroma-plane grid check. This is why partition 4 on a 7 x 7 picture is
// refused in colour but accepted here.
CodecParams GreyPartition(int32_t partition) {
    CodecParams p = Set(&CodecParams::Partition, partition);
    p.Color = 0;
    return p;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompressInputCheck,
    testing::Values(
        CheckCase{"commandDefaults", WithBpp(0.1f), 512, 512, nullptr},
        CheckCase{"color2", ColorTwo(), 64, 64, "Color must be 0 or 1, not 2"},
        CheckCase{"chromaShift8", Set(&CodecParams::ChromaShift, 8), 64, 64, "ChromaShift"},
        CheckCase{"chromaShiftNegative", Set(&CodecParams::ChromaShift, -1), 64, 64, "ChromaShift"},
        CheckCase{"levels16", Set(&CodecParams::Levels, 16), 64, 64, "Levels must be 0 to 15"},
        CheckCase{"levels15", Set(&CodecParams::Levels, 15), 64, 64, nullptr},
        CheckCase{"sigLimit0", Set(&CodecParams::SigLimit, 0), 64, 64, "SigLimit must be 1"},
        CheckCase{"sigLimit2", Set(&CodecParams::SigLimit, 2), 64, 64, "SigLimit must be 1"},
        CheckCase{"partition128", Set(&CodecParams::Partition, 128), 512, 512, "Partition"},
        CheckCase{"partitionMinus129", Set(&CodecParams::Partition, -129), 512, 512, "Partition"},
        CheckCase{"partitionMinus5", Set(&CodecParams::Partition, -5), 512, 512, nullptr},
        CheckCase{"dyadicBelowZero", Set(&CodecParams::Partition, -6), 512, 512,
                  "Levels + Partition (5 + -6) is negative: a dyadic layout needs 0 levels or "
                  "more, so a partition of -5 to 0 with 5 levels, or 6 to 15 levels with "
                  "Partition -6."},
        CheckCase{"dyadicBeyondAnyLevels", Set(&CodecParams::Partition, -16), 512, 512,
                  "so a partition of -5 to 0 with 5 levels."},
        CheckCase{"partitionAboveHeight", Set(&CodecParams::Partition, 9), 64, 8,
                  "Partition 9 is larger than the picture's height, 8: a block grid takes a "
                  "partition of 1 to 8, or -5 to 0 for the dyadic layout of 5 levels."},
        CheckCase{"partitionAboveWidth", Set(&CodecParams::Partition, 64), 48, 64,
                  "larger than the picture's width, 48: a block grid takes a partition of 1 to "
                  "48,"},
        CheckCase{"partition4", Set(&CodecParams::Partition, 4), 512, 512, nullptr},
        // In a 7 x 7 picture every partition but 4 fits the chroma planes.
        CheckCase{"chromaGridOverrun", Set(&CodecParams::Partition, 4), 7, 7,
                  "Partition 4 gives a block grid wider than the chroma planes of the 7 x 7 "
                  "picture: the nearest partitions whose grid fits are 3 and 5, or -5 to 0 for "
                  "the dyadic layout of 5 levels."},
        CheckCase{"partitionAboveAGridTooWide", Set(&CodecParams::Partition, 8), 7, 7,
                  "a block grid takes a partition of 1 to 7 whose grid fits the chroma planes, "
                  "such as 7, or"},
        CheckCase{"chromaGridWithoutColour", GreyPartition(4), 7, 7, nullptr},
        CheckCase{"width65536", WithBpp(1.0f), 65536, 4, "65536 x 4"},
        CheckCase{"height65536", WithBpp(1.0f), 4, 65536, "must be 1 to 65535"},
        CheckCase{"width0", WithBytes(100), 0, 4, "must be 1 to 65535"},
        CheckCase{"tooManySamples", WithBpp(1.0f), 65535, 4097, "268435456 samples"},
        CheckCase{"bytes12", WithBytes(12), 512, 512,
                  "target of 12 bytes is too small for the stream: the smallest that works is "
                  "13 bytes."},
        CheckCase{"bytes13", WithBytes(13), 512, 512, nullptr},
        CheckCase{"bytesZero", WithBytes(0), 512, 512, "13 bytes"},
        CheckCase{"bytesNegative", WithBytes(-400), 512, 512, "-400 bytes is too small"},
        CheckCase{"bppTiny", WithBpp(0.0004f), 512, 512,
                  "target of 0.0004 bpp is too small for the stream: the smallest that works "
                  "for a 512 x 512 picture is 0.00048828125 bpp."},
        CheckCase{"bppNegative", WithBpp(-1.0f), 512, 512, "-1 bpp is too small"},
        CheckCase{"bppHuge", WithBpp(1e9f), 512, 512, "too large"},
        CheckCase{"bppInfinite", WithBpp(INFINITY), 512, 512, "finite"},
        CheckCase{"bppNaN", WithBpp(NAN), 512, 512, "finite"}),
    [](const auto& test) { return std::string(test.param.name); });

// 16384 x 16384 is exactly 268435456 samples and is accepted, while one more row is refused. 65535
// x 65535 is refused for its size, even though each side is within 1 to 65535.
TEST(CodecParamsTest, StreamHeaderCheckRefusesOversizedPicturesAndUndefinedLayouts) {
    CodecParams p;
    EXPECT_EQ(CheckStreamHeader(p, 16384, 16384), "");
    EXPECT_NE(CheckStreamHeader(p, 65535, 65535).find("65535 x 65535"), std::string::npos);
    EXPECT_NE(CheckStreamHeader(p, 16384, 16385), "");
    p.Partition = 17;
    EXPECT_NE(CheckStreamHeader(p, 16, 100), "");
    p.Partition = -6;
    EXPECT_NE(CheckStreamHeader(p, 100, 100), "");
}

// The decoder's sentences are about a stream made elsewhere: they name the fault alone, as
// they always have, whatever the encoder's say to the user.
TEST(CodecParamsTest, StreamHeaderLayoutSentencesStayAsTheyWere) {
    // The layout fields of one stream header, and the exact sentence the decoder must give for
    // them.
    struct Case {
        int32_t partition, width, height;
        const char* expected;
    };
    // These sentences are compared in full, not searched for a part as in the encoder cases.
    // Partition 5 fits the 7 x 7 chroma planes where 4 does not, so the last case is accepted.
    for (const Case& c : {
             Case{-6, 100, 100,
                  "The stream's Levels + Partition (5 + -6) is negative: a dyadic layout needs 0 "
                  "levels or more."},
             Case{17, 16, 100,
                  "The stream's Partition 17 exceeds the width or height of the 16 x 100 "
                  "picture: a block grid needs blocks at least 1 sample wide and high."},
             Case{4, 7, 7,
                  "The stream's Partition 4 gives a block grid wider than the chroma planes of "
                  "the 7 x 7 picture."},
             Case{5, 7, 7, ""},
         }) {
        // Only Partition differs from the defaults, so the layout alone decides the result.
        CodecParams p;
        p.Partition = c.partition;
        EXPECT_EQ(CheckStreamHeader(p, c.width, c.height), c.expected) << c.partition;
    }
}

// What a header must hold beyond its layout: pixels, no more than the cap set for decoding,
// and the one significance limit whose decoding is defined.
TEST(CodecParamsTest, StreamHeaderCheckRefusesEmptyCappedAndUndefinedLimits) {
    // maxPixels is the decoding cap passed to CheckStreamHeader. Cases that test something else
    // pass kMaxPictureSamples.
    struct Case {
        int32_t width, height, sigLimit;
        int64_t maxPixels;
        const char* expected; // empty: accepted
    };
    // The cap is inclusive: 100 x 100 = 10000 pixels passes a cap of 10000, and 100 x 101 = 10100
    // is refused. A zero width or height is refused whatever the other side is.
    for (const Case c : {
             Case{0, 0, 1, kMaxPictureSamples,
                  "The stream describes a 0 x 0 picture, which has no pixels."},
             Case{0, 7, 1, kMaxPictureSamples, "which has no pixels"},
             Case{7, 0, 1, kMaxPictureSamples, "which has no pixels"},
             Case{100, 100, 1, 10000, ""},
             Case{100, 101, 1, 10000,
                  "The stream describes a 100 x 101 picture of 10100 pixels, more than the "
                  "10000 pixels allowed for decoding."},
             Case{16, 16, 0, kMaxPictureSamples,
                  "The stream's significance limit is 0: only 1 has a defined decoding."},
             Case{16, 16, 15, kMaxPictureSamples, "significance limit is 15"},
         }) {
        // Only the significance limit is set. 0 and 15 are both refused, because 1 is the only
        // value the decoder accepts.
        CodecParams p;
        p.SigLimit = c.sigLimit;
        // The fourth argument replaces the default cap, which lets a small picture exceed it.
        const std::string why = CheckStreamHeader(p, c.width, c.height, c.maxPixels);
        // An empty expected text means the header must be accepted. Otherwise the text must appear
        // somewhere in the returned sentence.
        if (std::string(c.expected).empty())
            EXPECT_EQ(why, "");
        else
            EXPECT_NE(why.find(c.expected), std::string::npos) << why;
    }
}

} // namespace
