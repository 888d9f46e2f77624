// Streams cut at every word and streams of random words: decoding never faults, and a stream
// is embedded: its first c words decode to the picture that a budget of c words gives.
#include "codec/ImageCompression.h"

#include "CodecTestAccess.h"
#include "CodecTestUtil.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Access = cCodecTestAccess;

using codectest::CompressCopy;
using codectest::MakePicture;
using codectest::SamePicture;

struct EmbeddedCase {
    const char* name;
    int32_t width;
    int32_t height;
    uint8_t color;
    int32_t chromaShift;
    int32_t levels;
    int32_t partition;
};

class EmbeddedStream : public testing::TestWithParam<EmbeddedCase> {};

TEST_P(EmbeddedStream, EveryCutDecodesAsTheStreamOfThatBudget) {
    const EmbeddedCase& c = GetParam();
    cImage picture;
    MakePicture(picture, c.width, c.height, 21);
    CodecParams params;
    params.Color = c.color;
    params.Bytes = 1 << 20;
    params.ChromaShift = c.chromaShift;
    params.Levels = c.levels;
    params.Partition = c.partition;

    cImageCompression whole;
    CompressCopy(whole, picture, params);
    ASSERT_EQ(whole.CompressError, "");
    ASSERT_EQ(Access::Full(whole), 0);
    Access::Finish(whole);
    const int32_t length = Access::WritePos(whole) + 1; // the words of its file
    const std::vector<uint32_t> words(whole.Words.get(), whole.Words.get() + length);

    int32_t compared = 0;
    for (int32_t cut = 0; cut <= length; ++cut) {
        cImageCompression reader;
        ASSERT_TRUE(reader.LoadWords(words.data(), cut));
        cImage fromCut;
        reader.Decompress(fromCut);
        // A cut before the height (in word 2) leaves a picture without pixels, which is
        // refused; no budget below kMinBudgetWords is coded.
        if (cut < kMinBudgetWords) {
            EXPECT_EQ(reader.DecompressError.empty(), cut > 2) << "cut " << cut;
            continue;
        }
        ASSERT_EQ(reader.DecompressError, "") << "cut " << cut;

        cImageCompression budgeted;
        params.Bytes = 4 * cut;
        CompressCopy(budgeted, picture, params);
        ASSERT_EQ(budgeted.CompressError, "") << "cut " << cut;
        // Word for word the same stream, apart from word 0 and the budget field.
        ASSERT_EQ(budgeted.Capacity, cut);
        for (int32_t w = 1; w < cut && w < Access::WritePos(budgeted) + 1; ++w) {
            const uint32_t mask = w == 1 ? 0x0000FFFFu : 0xFFFFFFFFu;
            ASSERT_EQ(budgeted.Words[size_t(w)] & mask, words[size_t(w)] & mask)
                << "cut " << cut << ", word " << w;
        }
        cImage fromBudget;
        budgeted.Decompress(fromBudget);
        ASSERT_TRUE(SamePicture(fromCut, fromBudget)) << "cut " << cut;
        ++compared;
    }
    // The cuts ran through the whole stream, passes and all.
    EXPECT_EQ(compared, length - kMinBudgetWords + 1);
    EXPECT_GT(length, 40);
}

INSTANTIATE_TEST_SUITE_P(Cases, EmbeddedStream,
                         testing::Values(EmbeddedCase{"commandParameters", 23, 17, 1, 0, 5, 0},
                                         EmbeddedCase{"luma", 20, 20, 0, 0, 5, 0},
                                         EmbeddedCase{"chromaShifted", 19, 12, 1, 2, 3, 0},
                                         EmbeddedCase{"fewerLayoutLevels", 24, 16, 1, 0, 4, -3},
                                         EmbeddedCase{"blockGrid", 27, 21, 1, 1, 2, 4}),
                         [](const auto& test) { return std::string(test.param.name); });

// Random words behind headers of small pictures: whatever the passes read, decoding stays
// inside its buffers (the sanitizer build checks that) and yields a picture of the header's
// size, or refuses a layout that the header leaves undefined.
TEST(HostileStreamTest, RandomPassesDecodeWithoutFault) {
    uint32_t seed = 99;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % range;
    };
    int32_t decoded = 0;
    int32_t refused = 0;
    for (int trial = 0; trial < 300; ++trial) {
        const auto length = static_cast<int32_t>(1 + next(200));
        cBitStream stream;
        stream.Allocate(length);
        Access::PutBits(stream, next(65536), 16);
        Access::PutBits(stream, next(64), 16); // width
        Access::PutBits(stream, next(64), 16); // height
        Access::PutBits(stream, next(2), 1);
        Access::PutBits(stream, next(8), 3);
        Access::PutBits(stream, next(16), 4);                    // levels
        Access::PutBits(stream, next(4) == 0 ? next(16) : 1, 4); // significance limit
        Access::PutBits(stream, next(13) - 4, 8);                // partition -4 to 8
        while (Access::WritePos(stream) < stream.Capacity)
            Access::PutBits(stream, next(1u << 31) * 2 + next(2), 32);
        Access::Finish(stream);

        cImageCompression codec;
        ASSERT_TRUE(codec.LoadWords(stream.Words.get(), length));
        cImage picture;
        codec.Decompress(picture);
        if (!codec.DecompressError.empty()) {
            EXPECT_EQ(picture.Owned, 0);
            ++refused;
            continue;
        }
        ASSERT_EQ(picture.Owned, 1);
        EXPECT_EQ(picture.Width, codec.Width);
        EXPECT_EQ(picture.Height, codec.Height);
        ++decoded;
    }
    EXPECT_GT(decoded, 100);
    EXPECT_GT(refused, 0);
}

} // namespace
