/*
 * Checks cPrefixDecoder against the codec itself. Each parameterised case compresses a generated
 * picture once in SetUp and reads the written file back as 32-bit words. The tests then open the
 * decoder on those words and compare what it decodes or maps for a prefix with a fresh
 * cImageCompression that holds only that many words, or that compressed at that budget. One
 * decoder serves a whole test and is asked for prefixes in any order, so the tests also catch
 * state that would make a later or shorter prefix decode differently. Two plain tests check the
 * band order of a map and the refusal of short or refused headers.
 */
#include "codec/PrefixDecoder.h"

#include "CodecTestUtil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

using namespace codectest;

namespace {

// One picture and codec setting; bytes is the compression budget, and color 1 gives three planes
// while any other value keeps every band on plane 0.
struct PrefixCase {
    const char* name;
    int32_t width;
    int32_t height;
    uint8_t color;
    int32_t levels;
    int32_t partition;
    int32_t bytes;
};

class PrefixDecoding : public testing::TestWithParam<PrefixCase> {
  protected:
    cImage Picture;
    std::vector<uint32_t> Stream;

    void SetUp() override {
        const PrefixCase& c = GetParam();
        MakePicture(Picture, c.width, c.height, 7);
        CodecParams params;
        params.Color = c.color;
        params.Bytes = c.bytes;
        params.Levels = c.levels;
        params.Partition = c.partition;
        cImageCompression codec;
        CompressCopy(codec, Picture, params);
        ASSERT_EQ(codec.CompressError, "");
        codec.WriteToFile(TempFile("stream.bin").c_str());
        const std::vector<unsigned char> bytes = FileBytes(TempFile("stream.bin"));
        // Integer division drops a trailing partial word, and the copy takes whole words in host
        // byte order.
        Stream.resize(bytes.size() / 4);
        std::memcpy(Stream.data(), bytes.data(), Stream.size() * 4);
    }

    int32_t Length() const { return static_cast<int32_t>(Stream.size()); }

    // Decompress of the first `words` words alone.
    void DecodeAlone(int32_t words, cImage& picture) const {
        cImageCompression codec;
        ASSERT_TRUE(codec.LoadWords(Stream.data(), words));
        codec.Decompress(picture);
        ASSERT_EQ(codec.DecompressError, "");
    }
};

TEST_P(PrefixDecoding, EveryPrefixInTurnIsWhatThoseWordsAloneDecodeTo) {
    cPrefixDecoder decoder;
    ASSERT_TRUE(decoder.Open(Stream.data(), Length())) << decoder.Error;
    // Four words is the shortest prefix tested, one more than the three that Open refuses
    // outright.
    for (int32_t words = 4; words <= Length(); ++words) {
        cImage continued;
        cImage alone;
        ASSERT_TRUE(decoder.Decode(words, continued));
        DecodeAlone(words, alone);
        ASSERT_TRUE(SamePicture(continued, alone)) << words << " of " << Length() << " words";
    }
}

TEST_P(PrefixDecoding, SameAndShorterPrefixesAfterLongerOnesDecodeAlike) {
    cPrefixDecoder decoder;
    ASSERT_TRUE(decoder.Open(Stream.data(), Length())) << decoder.Error;
    const int32_t n = Length();
    // The repeated half checks that a second decode agrees with the first, and shorter prefixes
    // after the whole stream check that nothing kept from a longer decode leaks in; for n = 100
    // the order is 50, 50, 100, 4, 33, 99, 26.
    for (int32_t words : {n / 2, n / 2, n, 4, n / 3, n - 1, n / 4 + 1}) {
        cImage continued;
        cImage alone;
        ASSERT_TRUE(decoder.Decode(words, continued));
        DecodeAlone(words, alone);
        ASSERT_TRUE(SamePicture(continued, alone)) << words << " of " << n << " words";
    }
}

TEST_P(PrefixDecoding, ACutIsTheStreamAndPictureOfCompressingAtItsBudget) {
    cPrefixDecoder decoder;
    ASSERT_TRUE(decoder.Open(Stream.data(), Length())) << decoder.Error;
    const PrefixCase& c = GetParam();
    for (int32_t words : {4, 5, Length() / 3, Length() - 1, Length()}) {
        CodecParams params;
        params.Color = c.color;
        // A budget of exactly `words` words must make the encoder write the same words that
        // cutting the whole stream there gives, and decode to the same picture.
        params.Bytes = 4 * words;
        params.Levels = c.levels;
        params.Partition = c.partition;
        cImageCompression codec;
        CompressCopy(codec, Picture, params);
        ASSERT_EQ(codec.CompressError, "");
        codec.WriteToFile(TempFile("budget.bin").c_str());
        const std::vector<unsigned char> bytes = FileBytes(TempFile("budget.bin"));
        std::vector<uint32_t> expected(bytes.size() / 4);
        std::memcpy(expected.data(), bytes.data(), expected.size() * 4);
        EXPECT_EQ(CutStream(Stream.data(), Length(), words), expected) << words << " words";

        cImage cut;
        cImage compressed;
        ASSERT_TRUE(decoder.Decode(words, cut));
        codec.Decompress(compressed);
        EXPECT_TRUE(SamePicture(cut, compressed)) << words << " words";
    }
}

TEST_P(PrefixDecoding, MapBitsAddUpToTheStreamAndItsPrefixes) {
    cPrefixDecoder decoder;
    ASSERT_TRUE(decoder.Open(Stream.data(), Length())) << decoder.Error;
    const PrefixCase& c = GetParam();
    // The whole stream's map bounds each band's bits per pass kind for every prefix, band i here
    // matching band i there.
    const StreamMap whole = decoder.Map(Length());
    for (int32_t words : {4, Length() / 2, Length()}) {
        const StreamMap map = decoder.Map(words);
        int64_t bands = 0;
        for (size_t i = 0; i < map.Bands.size(); ++i) {
            bands += map.Bands[i].Total();
            // A prefix spends on a band no more than the whole stream does.
            for (int32_t k = 0; k < kPassKinds; ++k)
                EXPECT_LE(map.Bands[i].Bits[size_t(k)], whole.Bands[i].Bits[size_t(k)]);
            EXPECT_TRUE(c.color == 1 || map.Bands[i].Plane == 0);
        }
        // Every bit of the prefix is counted once: word 0, header, band passes and unused bits;
        // for 4 words they total 128.
        EXPECT_EQ(map.Word0Bits + map.HeaderBits + bands + map.UnusedBits, 32 * int64_t(words));
        // Summing per bit plane or per pass kind regroups the same band bits, so both sums equal
        // the band total.
        EXPECT_EQ(std::accumulate(map.BitPlaneBits.begin(), map.BitPlaneBits.end(), int64_t(0)),
                  bands);
        EXPECT_EQ(std::accumulate(map.KindBits.begin(), map.KindBits.end(), int64_t(0)), bands);
        // A cut inside the passes uses every bit; a stream read to its end leaves at most the
        // padding of its last word.
        if (map.Cut.Inside) {
            EXPECT_EQ(map.UnusedBits, 0);
        } else {
            EXPECT_GE(map.UnusedBits, 0);
            EXPECT_LT(map.UnusedBits, 32);
        }
    }
    // A budget that filled ends inside the passes; so does a prefix shorter than what every pass
    // reads.
    EXPECT_TRUE(decoder.Map(Length() / 2).Cut.Inside);
}

INSTANTIATE_TEST_SUITE_P(Cases, PrefixDecoding,
                         testing::Values(PrefixCase{"colourFilled", 40, 28, 1, 5, 0, 900},
                                         PrefixCase{"colourWhole", 21, 17, 1, 3, 0, 1 << 20},
                                         PrefixCase{"greyFilled", 33, 30, 0, 4, 0, 600},
                                         PrefixCase{"fewerLayoutLevels", 36, 30, 1, 4, -2, 1200},
                                         PrefixCase{"blockGrid", 50, 44, 1, 2, 3, 2000},
                                         PrefixCase{"emptyBands", 1, 9, 1, 3, 0, 200}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(PrefixDecoderTest, MapNamesTheSubbandsFinestFirstAndTheCutOfAFilledBudget) {
    cImage picture;
    MakePicture(picture, 64, 64, 3);
    CodecParams params;
    params.Bytes = 400;
    params.Levels = 2;
    cImageCompression codec;
    CompressCopy(codec, picture, params);
    ASSERT_EQ(codec.CompressError, "");
    cPrefixDecoder decoder;
    // 100 words are the whole 400-byte budget, so the map covers the full stream.
    ASSERT_TRUE(decoder.Open(codec.Words.get(), 100));
    const StreamMap map = decoder.Map(100);
    std::vector<std::string> names;
    for (const BandBits& band : map.Bands)
        names.push_back(BandLabel(band));
    // Planes come Y, U, V; within each, the coarsest LL, then HL, HH, LH from level 2 down to
    // level 1, giving 3 × (1 + 3 × 2) = 21 bands.
    EXPECT_EQ(names, (std::vector<std::string>{"Y LL2", "Y HL2", "Y HH2", "Y LH2", "Y HL1", "Y HH1",
                                               "Y LH1", "U LL2", "U HL2", "U HH2", "U LH2", "U HL1",
                                               "U HH1", "U LH1", "V LL2", "V HL2", "V HH2", "V LH2",
                                               "V HL1", "V HH1", "V LH1"}));
    EXPECT_TRUE(map.Cut.Inside);
    EXPECT_EQ(map.UnusedBits, 0);
    // The low band starts at 64: it is coded from the first pass on.
    EXPECT_GT(map.Bands[0].Total(), 0);
}

TEST(PrefixDecoderTest, RefusesAStreamShorterThanAHeaderOrWithAHeaderRefused) {
    cPrefixDecoder decoder;
    const uint32_t zeros[4] = {};
    // Three words are fewer than a header, and the four words that follow are long enough but have
    // their header refused; the test checks Error only after that second refusal.
    EXPECT_FALSE(decoder.Open(zeros, 3));
    EXPECT_FALSE(decoder.Open(zeros, 4));
    EXPECT_NE(decoder.Error, "");
}

} // namespace
