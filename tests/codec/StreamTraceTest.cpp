// The coder made visible: the trace of a stream's visits against its map and its decoded
// coefficients, the significance pass of a coefficient and the entropy of what the bits code.
#include "codec/StreamTrace.h"
#include "codec/PrefixDecoder.h"

#include "CodecTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

using namespace codectest;

namespace {

struct TraceCase {
    const char* name;
    int32_t width;
    int32_t height;
    uint8_t color;
    int32_t levels;
    int32_t chromaShift;
    int32_t partition;
    int32_t bytes;
};

class StreamTrace : public testing::TestWithParam<TraceCase> {
  protected:
    std::vector<uint32_t> Stream;
    cPrefixDecoder Decoder;

    void SetUp() override {
        const TraceCase& c = GetParam();
        cImage picture;
        MakePicture(picture, c.width, c.height, 11);
        CodecParams params;
        params.Color = c.color;
        params.Bytes = c.bytes;
        params.Levels = c.levels;
        params.ChromaShift = c.chromaShift;
        params.Partition = c.partition;
        cImageCompression codec;
        CompressCopy(codec, picture, params);
        ASSERT_EQ(codec.CompressError, "");
        Stream = StreamWords(codec, codec.FileLength());
        ASSERT_TRUE(Decoder.Open(Stream.data(), Length())) << Decoder.Error;
    }

    int32_t Length() const { return static_cast<int32_t>(Stream.size()); }
    // Whole streams, a cut in the middle, and the header with a few bits of passes.
    std::vector<int32_t> Prefixes() const { return {4, Length() / 2 + 1, Length()}; }
};

// Every bit after the header lies in exactly one visit, in the stream's order; each band's
// visits take what the map says it takes, and the visit in which the stream ends is the map's cut.
TEST_P(StreamTrace, VisitsTileTheBitsAfterTheHeaderAsTheMapCountsThem) {
    for (const int32_t words : Prefixes()) {
        SCOPED_TRACE(words);
        const std::vector<VisitTrace> trace = Decoder.Trace(words);
        const StreamMap map = Decoder.Map(words);
        CoefficientCut cut;
        ASSERT_TRUE(Decoder.Coefficients(words, cut));
        ASSERT_FALSE(trace.empty());
        int64_t next = 68;
        std::map<std::pair<int32_t, int32_t>, int64_t> bandBits;
        for (size_t i = 0; i < trace.size(); ++i) {
            const VisitTrace& visit = trace[i];
            EXPECT_EQ(visit.StartBit, next) << i;
            EXPECT_LT(visit.StartBit, 32 * int64_t(words) - 32) << i;
            EXPECT_EQ(visit.Bits,
                      visit.RefinementBits + visit.FlagBits + visit.KBits + visit.RunBits);
            const CutBand& band = cut.Planes[size_t(visit.Plane)].Bands[size_t(visit.Band)];
            EXPECT_EQ(visit.BandName, band.Name);
            EXPECT_EQ(visit.BandName, map.BandAt(visit.Plane, visit.Band).Name);
            ASSERT_GE(visit.Pass, band.FirstPass);
            ASSERT_LE(visit.Pass, band.FirstPass + 6);
            EXPECT_EQ(visit.Threshold, 64 >> (visit.Pass - band.FirstPass));
            EXPECT_EQ(visit.SignificantBefore + visit.InsignificantBefore, band.Rect.Area());
            EXPECT_EQ(visit.K >= 0, visit.KBits > 0);
            // A visit the stream's end cut holds fewer bits than these.
            if (!visit.EndsStream) {
                EXPECT_EQ(visit.RefinementBits, visit.SignificantBefore);
                EXPECT_EQ(visit.FlagBits, visit.InsignificantBefore > 0 ? 1 : 0);
                EXPECT_EQ(visit.KBits, visit.K >= 0 ? 4 : 0);
                EXPECT_EQ(visit.K >= 0, visit.NewlySignificant > 0);
            }
            EXPECT_EQ(visit.EndsStream, i + 1 == trace.size() && map.Cut.Inside) << i;
            next += visit.Bits;
            bandBits[{visit.Plane, visit.Band}] += visit.Bits;
        }
        EXPECT_EQ(next, 32 * int64_t(words) - 32 - map.UnusedBits);
        for (const BandBits& band : map.Bands)
            EXPECT_EQ((bandBits[{band.Plane, band.Band}]), band.Total()) << BandLabel(band);
        if (map.Cut.Inside) {
            // A stream that filled its budget, or a prefix of it: every bit is in a visit.
            EXPECT_EQ(next, 32 * int64_t(words) - 32);
            EXPECT_EQ(std::tie(trace.back().Pass, trace.back().Band, trace.back().Plane),
                      std::tie(map.Cut.Pass, map.Cut.Band, map.Cut.Plane));
        }
    }
}

// The shortest prefix that holds a visit whole traces it as the whole stream does, and one word
// less does not hold all of its bits.
TEST_P(StreamTrace, WholeWordsIsTheShortestPrefixThatHoldsTheVisit) {
    const std::vector<VisitTrace> whole = Decoder.Trace(Length());
    for (size_t i = 0; i < whole.size(); i += 1 + whole.size() / 40) {
        SCOPED_TRACE(i);
        const VisitTrace& visit = whole[i];
        ASSERT_LE(visit.WholeWords, Length());
        const std::vector<VisitTrace> held = Decoder.Trace(visit.WholeWords);
        ASSERT_GT(held.size(), i);
        EXPECT_EQ(held[i].Bits, visit.Bits);
        EXPECT_EQ(held[i].NewlySignificant, visit.NewlySignificant);
        if (visit.WholeWords > 4) {
            const std::vector<VisitTrace> less = Decoder.Trace(visit.WholeWords - 1);
            EXPECT_TRUE(less.size() <= i || less[i].Bits < visit.Bits);
        }
    }
}

// The coefficients a trace makes significant are the non-zero decoded coefficients, band by
// band and pass by pass, as SignificancePass assigns them to passes.
TEST_P(StreamTrace, NewlySignificantCoefficientsAreTheDecodedOnesByPass) {
    for (const int32_t words : Prefixes()) {
        SCOPED_TRACE(words);
        std::map<std::tuple<int32_t, int32_t, int32_t>, int64_t> traced, decoded;
        int64_t newly = 0, nonZero = 0;
        for (const VisitTrace& visit : Decoder.Trace(words)) {
            newly += visit.NewlySignificant;
            if (visit.NewlySignificant > 0)
                traced[{visit.Plane, visit.Band, visit.Pass}] += visit.NewlySignificant;
        }
        CoefficientCut cut;
        ASSERT_TRUE(Decoder.Coefficients(words, cut)) << Decoder.Error;
        EXPECT_EQ(cut.Words, words);
        ASSERT_EQ(cut.Planes.size(), GetParam().color == 1 ? 3u : 1u);
        for (const CutPlane& plane : cut.Planes) {
            const std::vector<int8_t> passes = SignificancePasses(plane);
            for (size_t i = 0; i < passes.size(); ++i) {
                nonZero += plane.Coefficients[i] != 0;
                EXPECT_EQ(passes[i] >= 0, plane.Coefficients[i] != 0) << i;
            }
            for (const CutBand& band : plane.Bands)
                for (int32_t y = band.Rect.Y; y < band.Rect.Bottom(); ++y)
                    for (int32_t x = band.Rect.X; x < band.Rect.Right(); ++x) {
                        EXPECT_EQ(plane.BandAt(x, y), &band);
                        const int32_t pass = SignificancePass(
                            band, plane.Coefficients[size_t(y) * size_t(plane.Width) + size_t(x)]);
                        if (pass >= 0) ++decoded[{plane.Plane, band.Band, pass}];
                    }
        }
        EXPECT_EQ(newly, nonZero);
        EXPECT_EQ(traced, decoded);
    }
}

// The coefficients of a cut are what the decoded picture is the inverse transform of.
TEST_P(StreamTrace, CoefficientsOfACutAreThePictureBeforeItsInverseTransform) {
    for (const int32_t words : Prefixes()) {
        SCOPED_TRACE(words);
        CoefficientCut cut;
        ASSERT_TRUE(Decoder.Coefficients(words, cut)) << Decoder.Error;
        cImage decoded, expected;
        ASSERT_TRUE(Decoder.Decode(words, decoded));
        expected.AllocateYUV(Decoder.Width(), Decoder.Height());
        expected.Clear();
        for (const CutPlane& plane : cut.Planes)
            std::copy(plane.Coefficients.begin(), plane.Coefficients.end(),
                      expected.PlanePointer(plane.Plane));
        cWavelet_Pelk filter;
        ASSERT_TRUE(filter.InverseImage(expected, Decoder.Params().Levels));
        expected.ShiftUp(1);
        EXPECT_TRUE(SamePicture(decoded, expected));
    }
}

// The entropy of each band's decoded values, against a count of them made here.
TEST_P(StreamTrace, EntropyOfEachBandIsThatOfItsDecodedValues) {
    const int32_t words = Length() / 2 + 1;
    StreamMap map = Decoder.Map(words);
    ASSERT_TRUE(Decoder.AddEntropy(map)) << Decoder.Error;
    CoefficientCut cut;
    ASSERT_TRUE(Decoder.Coefficients(words, cut));
    double total = 0.0;
    for (const BandBits& bits : map.Bands) {
        const CutPlane& plane = cut.Planes[size_t(bits.Plane)];
        const CutBand& band = plane.Bands[size_t(bits.Band)];
        std::map<int32_t, int64_t> counts;
        for (int32_t y = band.Rect.Y; y < band.Rect.Bottom(); ++y)
            for (int32_t x = band.Rect.X; x < band.Rect.Right(); ++x)
                ++counts[plane.Coefficients[size_t(y) * size_t(plane.Width) + size_t(x)]];
        double expected = 0.0;
        for (const auto& [value, n] : counts)
            expected -= double(n) * std::log2(double(n) / double(band.Rect.Area()));
        EXPECT_NEAR(bits.EntropyBits, expected, 1e-6) << BandLabel(bits);
        total += expected;
    }
    EXPECT_NEAR(map.EntropyBits, total, 1e-6);
    EXPECT_GT(map.EntropyBits, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, StreamTrace,
                         testing::Values(TraceCase{"colourFilled", 40, 28, 1, 5, 0, 0, 900},
                                         TraceCase{"colourWhole", 21, 17, 1, 3, 0, 0, 1 << 20},
                                         TraceCase{"greyFilled", 33, 30, 0, 4, 0, 0, 600},
                                         TraceCase{"shiftedFewerLevels", 36, 30, 1, 4, 1, -2, 1200},
                                         TraceCase{"blockGrid", 50, 44, 1, 2, 2, 3, 2000},
                                         TraceCase{"emptyBands", 1, 9, 1, 3, 0, 0, 200}),
                         [](const auto& test) { return std::string(test.param.name); });

// A header alone may claim the largest picture: its trace takes the counts of its bands, not
// their coefficients.
TEST(StreamTraceTest, AHeaderClaimingTheLargestPictureIsTracedFromItsCounts) {
    const uint32_t side = 16384;
    const uint32_t words[4] = {4, 4u << 16 | side, side << 16 | 1u << 15 | 5u << 8 | 1u << 4, 0};
    cPrefixDecoder decoder;
    ASSERT_TRUE(decoder.Open(words, 4)) << decoder.Error;
    const std::vector<VisitTrace> trace = decoder.Trace(4);
    ASSERT_FALSE(trace.empty());
    int64_t bits = 0;
    for (const VisitTrace& visit : trace) {
        // Nothing is significant yet: each visit is a flag of 0.
        EXPECT_EQ(visit.FlagBits, 1);
        EXPECT_EQ(visit.K, -1);
        EXPECT_EQ(visit.NewlySignificant, 0);
        EXPECT_EQ(visit.WholeWords, 4);
        bits += visit.Bits;
    }
    EXPECT_EQ(bits, 4 * 32 - 100);
    EXPECT_EQ(trace.front().BandName, "LL5");
    EXPECT_EQ(trace.front().StartBit, 68);
    EXPECT_TRUE(trace.back().EndsStream);
}

TEST(StreamTraceTest, SignificancePassIsTheVisitOfTheTopBitOfTheMagnitude) {
    // A band coded from pass 2 on: threshold 64 in pass 2, 32 in pass 3, ..., 1 in pass 8.
    const CutBand band{4, "HL4", BandRect{8, 0, 8, 8}, 2};
    const struct {
        int32_t value;
        int32_t pass;
    } cases[] = {{0, -1}, {64, 2},  {-64, 2}, {127, 2}, {-100, 2}, {63, 3},
                 {32, 3}, {-33, 3}, {16, 4},  {8, 5},   {-5, 6},   {1, 8}};
    for (const auto& c : cases)
        EXPECT_EQ(SignificancePass(band, c.value), c.pass) << c.value;

    CutPlane plane;
    plane.Width = 16;
    plane.Height = 8;
    plane.Coefficients.assign(16 * 8, 0);
    plane.Coefficients[3] = 96;          // outside the band: no pass
    plane.Coefficients[9] = -64;         // (9, 0)
    plane.Coefficients[2 * 16 + 15] = 3; // (15, 2)
    plane.Bands = {band};
    const std::vector<int8_t> passes = SignificancePasses(plane);
    EXPECT_EQ(passes[3], -1);
    EXPECT_EQ(passes[9], 2);
    EXPECT_EQ(passes[2 * 16 + 15], 7);
    EXPECT_EQ(passes[10], -1);
    EXPECT_EQ(MagnitudeBit(-100, 6), 1);
    EXPECT_EQ(MagnitudeBit(-100, 5), 1);
    EXPECT_EQ(MagnitudeBit(-100, 4), 0);
    EXPECT_EQ(MagnitudeBit(-100, 2), 1);
}

TEST(StreamTraceTest, EntropyBitsAreTheCountTimesTheEntropyOfTheValues) {
    const struct {
        std::vector<int16_t> values;
        double bits;
    } cases[] = {
        {{}, 0.0},
        {{5, 5, 5}, 0.0},
        // Half 0, a quarter each of 1 and -1: 1.5 bits a value.
        {{0, 0, 1, -1}, 6.0},
        // Eight values, each once: 3 bits each.
        {{-127, -64, -1, 0, 1, 2, 64, 127}, 24.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(EntropyBitsOf(c.values.data(), int64_t(c.values.size())), c.bits);
}

} // namespace
