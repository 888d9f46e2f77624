// Bit-plane coding passes: one band coded over a number of visits and decoded back, the
// run-length code bit for bit, and a stream that ends inside a run-length group.
#include "codec/ImageCompression.h"

#include "CodecTestAccess.h"
#include "CodecTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

using Access = cCodecTestAccess;

// One band over a whole plane of `values`, `cols` wide, at starting threshold 64.
BandDesc WholeBand(int32_t cols, int32_t rows) {
    return BandDesc{0, 0, cols - 1, rows - 1, cols, rows, cols, 64, cols * rows};
}

// A codec object ready to code or decode one band of `samples` coefficients.
struct BandCoder {
    cImageCompression codec;
    std::vector<uint8_t> symbols;

    BandCoder(int32_t samples, int32_t words) : symbols(size_t(samples) + 1) {
        codec.Allocate(words);
    }
    void Encode(std::vector<int16_t>& plane, BandDesc& band, int visits) {
        for (int v = 0; v < visits; ++v)
            Access::EncodeBand(codec, plane.data(), band, symbols.data());
    }
    void Decode(std::vector<int16_t>& plane, BandDesc& band, int visits) {
        for (int v = 0; v < visits; ++v)
            Access::DecodeBand(codec, plane.data(), band, symbols.data());
    }
};

// Code `values` as one band over `visits` visits and decode them from the same stream.
std::vector<int16_t> RoundTrip(std::vector<int16_t> values, int32_t cols, int visits) {
    const auto n = static_cast<int32_t>(values.size());
    BandCoder encoder(n, 64 + n);
    BandDesc band = WholeBand(cols, n / cols);
    encoder.Encode(values, band, visits);
    Access::Finish(encoder.codec);
    EXPECT_EQ(Access::Full(encoder.codec), 0);

    BandCoder decoder(n, 0);
    decoder.codec.LoadWords(encoder.codec.Words.get(), encoder.codec.Capacity);
    std::vector<int16_t> decoded(values.size(), 0);
    BandDesc decodeBand = WholeBand(cols, n / cols);
    decoder.Decode(decoded, decodeBand, visits);
    // The decoder read exactly the bits the encoder wrote.
    EXPECT_EQ(Access::ReadPos(decoder.codec), Access::WritePos(encoder.codec));
    EXPECT_EQ(Access::ReadBit(decoder.codec), Access::WriteBit(encoder.codec));
    return decoded;
}

struct ValueCase {
    const char* name;
    std::vector<int16_t> values;
    int visits;
    std::vector<int16_t> decoded;
};

class CodingPassesValues : public testing::TestWithParam<ValueCase> {};

TEST_P(CodingPassesValues, DecodeToTheSumOfTheThresholdsReached) {
    const ValueCase& c = GetParam();
    EXPECT_EQ(RoundTrip(c.values, static_cast<int32_t>(c.values.size()), c.visits), c.decoded);
}

INSTANTIATE_TEST_SUITE_P(Cases, CodingPassesValues,
                         testing::Values(ValueCase{"positive100", {100}, 7, {100}},
                                         ValueCase{"negative100", {-100}, 7, {-100}},
                                         ValueCase{"above127", {200}, 7, {127}},
                                         ValueCase{"cutAfter64And32", {100}, 2, {96}},
                                         ValueCase{"minus64AtOnce", {-64}, 1, {-64}},
                                         ValueCase{"sixtyThreeWaits", {63}, 1, {0}},
                                         ValueCase{"sixtyThreeAt32", {63}, 2, {32}},
                                         ValueCase{"mixedBand",
                                                   {0, 5, -70, 127, -128, 1, -1, 64},
                                                   7,
                                                   {0, 5, -70, 127, -127, 1, -1, 64}},
                                         ValueCase{"mixedBandAfterThree",
                                                   {0, 5, -70, 127, -128, 1, -1, 64},
                                                   3,
                                                   {0, 0, -64, 112, -112, 0, 0, 64}}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(CodingPassesTest, SevenVisitsRestoreEveryCoefficientClippedTo127) {
    std::vector<int16_t> values(24 * 9);
    uint32_t seed = 12345;
    for (auto& v : values) {
        seed = seed * 1103515245u + 12345u;
        v = static_cast<int16_t>(static_cast<int32_t>(seed >> 16) % 601 - 300);
    }
    std::vector<int16_t> clipped(values.size());
    std::transform(values.begin(), values.end(), clipped.begin(), [](int16_t v) {
        return static_cast<int16_t>(std::clamp<int32_t>(v, -127, 127));
    });
    EXPECT_EQ(RoundTrip(values, 24, 7), clipped);
}

TEST(CodingPassesTest, ThresholdScheduleSkipsHighThresholdsAndEndsAfterOne) {
    BandCoder coder(4, 16);
    std::vector<int16_t> plane = {100, -3, 0, 70};
    BandDesc band = WholeBand(4, 1);
    band.Threshold = 256; // joins in the third visit
    const std::vector<int32_t> after = {128, 64, 32, 16, 8, 4, 2, 1, 0, 0, 0};
    for (size_t v = 0; v < after.size(); ++v) {
        const int32_t before = Access::WritePos(coder.codec) * 32 + Access::WriteBit(coder.codec);
        coder.Encode(plane, band, 1);
        const int32_t bits =
            Access::WritePos(coder.codec) * 32 + Access::WriteBit(coder.codec) - before;
        EXPECT_EQ(band.Threshold, after[v]) << "visit " << v;
        if (v < 2 || v > 8) {
            EXPECT_EQ(bits, 0) << "visit " << v;
        } else {
            EXPECT_GT(bits, 0) << "visit " << v;
        }
    }
}

TEST(CodingPassesTest, RunLengthCodeWithKOneIsBitExact) {
    const std::vector<uint8_t> symbols = {0, 0, 0, 1, 0, 255, 0};
    cImageCompression codec;
    codec.Allocate(4);
    Access::RunLengthEncode(codec, symbols.data(), 7, 1);
    EXPECT_EQ(Access::WriteBit(codec), 12);
    Access::Finish(codec);
    Access::RewindRead(codec);
    // k = 0001, then 0 (two zeros), 110 (one zero, positive), 111 (one zero, negative), 0.
    EXPECT_EQ(Access::GetBits(codec, 12), 0b0001'0'110'111'0);

    Access::RewindRead(codec);
    std::vector<uint8_t> decoded(8, 9);
    Access::RunLengthDecode(codec, decoded.data(), 7);
    EXPECT_EQ(std::vector<uint8_t>(decoded.begin(), decoded.begin() + 7), symbols);
    EXPECT_EQ(Access::ReadBit(codec), 12);
    // Counting reads the same bits and finds the two significant symbols.
    Access::RewindRead(codec);
    EXPECT_EQ(Access::RunLengthCount(codec, 7), 2);
    EXPECT_EQ(Access::ReadBit(codec), 12);
}

// k read back from the stream after the refinement bits (none) and the flag.
int32_t KOfFirstVisit(std::vector<int16_t> values) {
    const auto n = static_cast<int32_t>(values.size());
    BandCoder coder(n, 8 + n / 16);
    BandDesc band = WholeBand(n, 1);
    coder.Encode(values, band, 1);
    Access::Finish(coder.codec);
    Access::RewindRead(coder.codec);
    EXPECT_EQ(Access::GetBits(coder.codec, 1), 1);
    return Access::GetBits(coder.codec, 4);
}

TEST(CodingPassesTest, KIsLog2OfTheRatioOfInsignificantToSignificantAtMost15) {
    std::vector<int16_t> band(1003, 0);
    band[10] = band[500] = 100;
    band[1002] = -100;
    EXPECT_EQ(KOfFirstVisit(band), 8); // FloorLog2(1000 / 3)

    std::vector<int16_t> sparse(65537, 0);
    sparse[65536] = 64;
    EXPECT_EQ(KOfFirstVisit(sparse), 15); // FloorLog2(65536) would be 16

    std::vector<int16_t> dense(8, 90);
    EXPECT_EQ(KOfFirstVisit(dense), 0);
}

TEST(CodingPassesTest, AllSignificantBandGetsOnlyRefinementBits) {
    BandCoder coder(6, 16);
    std::vector<int16_t> plane = {64, -65, 100, -127, 80, 64};
    BandDesc band = WholeBand(6, 1);
    coder.Encode(plane, band, 1);
    const int32_t before = Access::WritePos(coder.codec) * 32 + Access::WriteBit(coder.codec);
    coder.Encode(plane, band, 1);
    EXPECT_EQ(Access::WritePos(coder.codec) * 32 + Access::WriteBit(coder.codec) - before, 6);
}

TEST(CodingPassesTest, VisitWithoutNewSignificanceCostsRefinementBitsAndOneZeroFlag) {
    BandCoder coder(4, 16);
    std::vector<int16_t> plane = {100, 10, -20, 3};
    BandDesc band = WholeBand(4, 1);
    coder.Encode(plane, band, 1);
    const int32_t before = Access::WritePos(coder.codec) * 32 + Access::WriteBit(coder.codec);
    const uint32_t accumulator = Access::Accumulator(coder.codec);
    coder.Encode(plane, band, 1); // threshold 32: 100 refines (36 >= 32), the rest stay below
    EXPECT_EQ(Access::WritePos(coder.codec) * 32 + Access::WriteBit(coder.codec) - before, 2);
    EXPECT_EQ(Access::Accumulator(coder.codec) ^ accumulator, 0x80000000u >> (before % 32));
}

TEST(CodingPassesTest, EmptyBandWritesAndReadsNothing) {
    for (const auto& [cols, rows] : {std::pair{0, 5}, std::pair{5, 0}}) {
        BandCoder coder(8, 4);
        std::vector<int16_t> plane(8, 100);
        BandDesc band{0, 0, cols - 1, rows - 1, cols, rows, 8, 64, 0};
        coder.Encode(plane, band, 8);
        EXPECT_EQ(Access::WritePos(coder.codec), 1);
        EXPECT_EQ(Access::WriteBit(coder.codec), 0);
        Access::Finish(coder.codec);
        Access::RewindRead(coder.codec);
        BandDesc decodeBand{0, 0, cols - 1, rows - 1, cols, rows, 8, 64, 0};
        coder.Decode(plane, decodeBand, 8);
        EXPECT_EQ(Access::ReadPos(coder.codec), 1);
        EXPECT_EQ(Access::ReadBit(coder.codec), 0);
    }
}

// The band {0, 0, 0, 0, 0, -100, 0, 0} at threshold 64 codes as: flag 1, k = 2 (0010), 0 for
// four zeros, then 1, run 01, sign 1 for one zero and the negative coefficient, then 0. The
// visit starts after `lead` filler bits, and the stream is cut after word 1.
struct CutCase {
    const char* name;
    int32_t lead;
    std::vector<int16_t> decoded;
};

class CodingPassesCut : public testing::TestWithParam<CutCase> {};

TEST_P(CodingPassesCut, StreamEndingInsideARunLengthGroup) {
    const CutCase& c = GetParam();
    std::vector<int16_t> values = {0, 0, 0, 0, 0, -100, 0, 0};
    BandCoder encoder(8, 8);
    Access::PutBits(encoder.codec, 0, c.lead);
    BandDesc band = WholeBand(8, 1);
    encoder.Encode(values, band, 1);
    Access::Finish(encoder.codec);

    BandCoder decoder(8, 0);
    decoder.codec.LoadWords(encoder.codec.Words.get(), 2);
    Access::GetBits(decoder.codec, c.lead);
    std::vector<int16_t> decoded(8, 0);
    BandDesc decodeBand = WholeBand(8, 1);
    decoder.Decode(decoded, decodeBand, 7);
    EXPECT_EQ(decoded, c.decoded);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CodingPassesCut,
    testing::Values(
        // The whole visit fits: the coefficient decodes to -64.
        CutCase{"wholeGroup", 20, {0, 0, 0, 0, 0, -64, 0, 0}},
        // Cut after the group's leading 1: the lost run reads 0 and the missing sign as
        // positive, so the coefficient at the current position gets +64.
        CutCase{"afterLeadingOne", 25, {0, 0, 0, 0, 64, 0, 0, 0}},
        // Cut inside the run field: the field is lost as a whole and reads 0.
        CutCase{"insideRun", 24, {0, 0, 0, 0, 64, 0, 0, 0}},
        // Cut before the sign: the run is read, and the missing sign makes it positive.
        CutCase{"beforeSign", 23, {0, 0, 0, 0, 0, 64, 0, 0}},
        // Cut before the group: the zeros read afterwards change nothing.
        CutCase{"beforeGroup", 26, {0, 0, 0, 0, 0, 0, 0, 0}}),
    [](const auto& test) { return std::string(test.param.name); });

} // namespace
