// The coding passes on bit masks, every kernel table this processor runs against a plain coder
// that takes the coefficients one by one: the bits of each visit, the coefficients decoded from
// them, what each visit records, and a stream that ends inside a visit.
#include "codec/ImageCompression.h"
#include "codec/PassKernels.h"
#include "image/Cpu.h"

#include "CodecTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using BitString = std::vector<bool>;

void Put(BitString& bits, uint32_t value, int32_t count) {
    for (int32_t i = count - 1; i >= 0; --i)
        bits.push_back(((value >> i) & 1u) != 0);
}

int32_t Log2(int64_t x) {
    int32_t n = 0;
    for (; x > 1; x >>= 1)
        ++n;
    return n;
}

// The visits at thresholds 64, 32, ... of a band, coefficient by coefficient: a refinement bit
// for each one already significant, then the flag, k and the run-length groups of the others.
BitString PlainEncode(const std::vector<int16_t>& values, int32_t visits) {
    std::vector<int32_t> rest(values.size());
    std::vector<bool> significant(values.size(), false);
    for (size_t i = 0; i < values.size(); ++i)
        rest[i] = std::min(std::abs(int32_t(values[i])), 127);
    BitString bits;
    for (int32_t visit = 0; visit < visits; ++visit) {
        const int32_t a = 64 >> visit;
        for (size_t i = 0; i < values.size(); ++i) {
            if (!significant[i]) continue;
            bits.push_back(rest[i] >= a);
            if (rest[i] >= a) rest[i] -= a;
        }
        std::vector<int32_t> symbols;
        for (size_t i = 0; i < values.size(); ++i) {
            if (significant[i]) continue;
            const bool now = rest[i] >= a;
            symbols.push_back(now ? (values[i] < 0 ? -1 : 1) : 0);
            if (now) {
                significant[i] = true;
                rest[i] -= a;
            }
        }
        if (symbols.empty()) continue;
        const auto hits =
            std::count_if(symbols.begin(), symbols.end(), [](int32_t s) { return s != 0; });
        bits.push_back(hits > 0);
        if (hits == 0) continue;
        const int32_t k = std::min(Log2((int64_t(symbols.size()) - hits) / hits), 15);
        Put(bits, uint32_t(k), 4);
        int32_t run = 0;
        for (int32_t s : symbols) {
            if (s == 0) {
                if (++run == (1 << k)) {
                    bits.push_back(false);
                    run = 0;
                }
                continue;
            }
            bits.push_back(true);
            Put(bits, uint32_t(run), k);
            bits.push_back(s < 0);
            run = 0;
        }
        if (run > 0) bits.push_back(false);
    }
    return bits;
}

// What the decoder makes of a coefficient after `visits` visits: its magnitude up to 127 with the
// bits below the last threshold dropped, and its sign.
int16_t Decoded(int16_t value, int32_t visits) {
    const int32_t kept = std::min(std::abs(int32_t(value)), 127) & ~((64 >> (visits - 1)) - 1);
    return static_cast<int16_t>(value < 0 ? -kept : kept);
}

// A stream: word 0, then the bits from bit 31 of word 1.
std::vector<uint32_t> Words(const BitString& bits, size_t extraWords = 2) {
    std::vector<uint32_t> words(1 + (bits.size() + 31) / 32 + extraWords, 0);
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i]) words[1 + i / 32] |= 0x80000000u >> (i % 32);
    return words;
}

BitString BitsOf(const std::vector<uint32_t>& words, const WriteState& state) {
    BitString bits;
    const int64_t count = (int64_t(state.Pos) - 1) * 32 + state.Bit;
    for (int64_t i = 0; i < count; ++i) {
        const uint32_t word =
            i / 32 + 1 < state.Pos ? words[size_t(i / 32 + 1)] : state.Accumulator;
        bits.push_back(((word >> (31 - i % 32)) & 1u) != 0);
    }
    return bits;
}

BandDesc BandOver(int32_t width, int32_t height, int32_t stride, int32_t x = 0, int32_t y = 0) {
    return BandDesc{BandRect{x, y, width, height}, stride, 64, width * height, 0};
}

const std::vector<const PassKernels*>& Runnable() {
    return RunnablePassKernels();
}

BitString KernelEncode(const PassKernels& kernels, const std::vector<int16_t>& values,
                       int32_t width, int32_t visits) {
    const auto count = static_cast<int64_t>(values.size());
    const BandDesc band = BandOver(width, static_cast<int32_t>(count / std::max(width, 1)), width);
    std::vector<BitPlaneGroup> groups(size_t(GroupsOf(count)) + 1);
    std::vector<uint8_t> tops(groups.size());
    kernels.ToGroups(values.data(), band, groups.data(), tops.data());
    std::vector<uint32_t> words(size_t(count) * 3 + 16, 0);
    WriteState state{1, 0, 0, 0};
    for (int32_t visit = 0; visit < visits; ++visit)
        kernels.EncodeVisit(words.data(), static_cast<int32_t>(words.size()), state, groups.data(),
                            tops.data(), count, 6 - visit);
    EXPECT_EQ(state.Full, 0);
    return BitsOf(words, state);
}

struct Decoding {
    std::vector<int16_t> values;
    std::vector<VisitRecord> records;
    int64_t end = 0;
};

// Decode `visits` visits of a band of width x (count / width) from the words up to word
// `endWords` - 1, the first visit starting at bit `start`.
Decoding KernelDecode(const PassKernels& kernels, const std::vector<uint32_t>& words, int64_t count,
                      int32_t width, int32_t visits, int64_t start = 32, size_t endWords = 0) {
    const BandDesc band = BandOver(width, static_cast<int32_t>(count / std::max(width, 1)), width);
    std::vector<BitPlaneGroup> groups(size_t(GroupsOf(count)) + 1, BitPlaneGroup{});
    std::vector<uint8_t> tops(groups.size(), 0);
    Decoding out;
    out.end = int64_t(endWords == 0 ? words.size() : endWords) * 32;
    int64_t position = start;
    int64_t insignificant = count;
    for (int32_t visit = 0; visit < visits; ++visit) {
        VisitRecord record;
        insignificant -= kernels.DecodeVisit(words.data(), out.end, position, groups.data(),
                                             tops.data(), count, insignificant, 6 - visit, &record);
        out.records.push_back(record);
    }
    out.values.assign(size_t(count), int16_t(999));
    kernels.FromGroups(groups.data(), band, out.values.data());
    return out;
}

struct BandCase {
    const char* name;
    int32_t width;
    std::vector<int16_t> values;
};

std::vector<int16_t> Noise(size_t n, int32_t spread, uint32_t seed, int32_t zeroShare = 0) {
    std::vector<int16_t> values(n);
    for (auto& v : values) {
        seed = seed * 1103515245u + 12345u;
        const auto r = static_cast<int32_t>(seed >> 8);
        v = static_cast<int16_t>(r % 100 < zeroShare ? 0 : r % (2 * spread + 1) - spread);
    }
    return values;
}

std::vector<BandCase> BandCases() {
    return {
        {"empty", 0, {}},
        {"one", 1, {-77}},
        {"oneZero", 1, {0}},
        {"extremes", 4, {32767, -32768, 128, -128, 127, -127, 64, -64}},
        {"row63", 63, Noise(63, 200, 1)},
        {"row64", 64, Noise(64, 130, 2)},
        {"row65", 65, Noise(65, 130, 3)},
        {"rows13x7", 13, Noise(13 * 7, 300, 4)},
        {"rows100x3", 100, Noise(300, 90, 5, 60)},
        {"sparse", 257, Noise(257 * 9, 127, 6, 97)},
        {"wideDense", 1000, Noise(5000, 40000, 7)},
        {"allSignificantSoon", 9, std::vector<int16_t>(81, -100)},
        {"allZero", 70, std::vector<int16_t>(140, 0)},
    };
}

class PassKernelsBands : public testing::TestWithParam<BandCase> {};

TEST_P(PassKernelsBands, EveryVisitCodesAsThePlainRule) {
    const BandCase& c = GetParam();
    for (int32_t visits = 1; visits <= 7; ++visits) {
        const BitString plain = PlainEncode(c.values, visits);
        for (const PassKernels* kernels : Runnable())
            ASSERT_EQ(KernelEncode(*kernels, c.values, c.width, visits), plain)
                << kernels->Name << ", " << visits << " visits";
    }
}

TEST_P(PassKernelsBands, DecodeToTheSumOfTheThresholdsReachedAndRecordEveryBit) {
    const BandCase& c = GetParam();
    const auto count = static_cast<int64_t>(c.values.size());
    for (int32_t visits = 1; visits <= 7; ++visits) {
        const BitString plain = PlainEncode(c.values, visits);
        std::vector<int16_t> expected(c.values.size());
        std::transform(c.values.begin(), c.values.end(), expected.begin(),
                       [&](int16_t v) { return Decoded(v, visits); });
        for (const PassKernels* kernels : Runnable()) {
            const Decoding d = KernelDecode(*kernels, Words(plain), count, c.width, visits);
            ASSERT_EQ(d.values, expected) << kernels->Name << ", " << visits << " visits";
            // The records follow one another and add up to the stream.
            int64_t at = 32;
            int64_t insignificant = count;
            for (const VisitRecord& r : d.records) {
                EXPECT_EQ(r.StartBit, at);
                EXPECT_EQ(r.InsignificantBefore, insignificant);
                EXPECT_EQ(r.SignificantBefore, count - insignificant);
                EXPECT_EQ(r.RefinementBits, count - insignificant);
                EXPECT_EQ(r.KBits, r.K >= 0 ? 4 : 0);
                at += r.Bits();
                insignificant -= r.NewlySignificant;
            }
            EXPECT_EQ(at - 32, static_cast<int64_t>(plain.size())) << kernels->Name;
        }
    }
}

TEST_P(PassKernelsBands, GroupsHoldTheCodedCoefficientsOfABandInsideAPlane) {
    const BandCase& c = GetParam();
    // The band at column 3 and row 2 of a plane two columns wider than it.
    const int32_t rows = c.width == 0 ? 0 : static_cast<int32_t>(c.values.size()) / c.width;
    const int32_t stride = c.width + 5;
    std::vector<int16_t> plane(size_t(stride) * size_t(rows + 3), int16_t(555));
    for (int32_t y = 0; y < rows; ++y)
        std::copy_n(c.values.begin() + y * c.width, c.width, plane.begin() + (y + 2) * stride + 3);
    const BandDesc band = BandOver(c.width, rows, stride, 3, 2);
    std::vector<BitPlaneGroup> groups(size_t(GroupsOf(band.Rect.Area())) + 1);
    std::vector<BitPlaneGroup> portable(groups.size());
    std::vector<uint8_t> tops(groups.size()), portableTops(groups.size());
    RunnablePassKernels().front()->ToGroups(plane.data(), band, portable.data(),
                                            portableTops.data());
    for (const PassKernels* kernels : Runnable()) {
        kernels->ToGroups(plane.data(), band, groups.data(), tops.data());
        for (size_t g = 0; g + 1 < groups.size(); ++g) {
            for (int32_t p = 0; p < kBitPlanes; ++p)
                ASSERT_EQ(groups[g].Plane[p], portable[g].Plane[p]) << kernels->Name;
            // The top is 1 + the highest plane holding a bit.
            int32_t top = 0;
            for (int32_t p = 0; p < kBitPlanes; ++p)
                if (groups[g].Plane[p] != 0) top = p + 1;
            ASSERT_EQ(tops[g], top) << kernels->Name;
        }
        std::vector<int16_t> back(plane.size(), int16_t(555));
        kernels->FromGroups(groups.data(), band, back.data());
        for (size_t i = 0; i < plane.size(); ++i) {
            const auto x = static_cast<int32_t>(i % size_t(stride));
            const auto y = static_cast<int32_t>(i / size_t(stride));
            const bool inside = x >= 3 && x < 3 + c.width && y >= 2 && y < 2 + rows;
            ASSERT_EQ(back[i], inside ? Decoded(plane[i], 7) : 555) << kernels->Name << " at " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PassKernelsBands, testing::ValuesIn(BandCases()),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(PassKernelsTest, RunLengthGroupsWithKOneAreBitExact) {
    // Three zeros, +64, one zero, -64, one zero: k = FloorLog2(5 / 2) = 1, then 0 (two zeros),
    // 110 (one zero, positive), 111 (one zero, negative), 0.
    const std::vector<int16_t> values = {0, 0, 0, 64, 0, -64, 0};
    BitString expected = {true};
    Put(expected, 0b0001'0'110'111'0, 12);
    for (const PassKernels* kernels : Runnable())
        EXPECT_EQ(KernelEncode(*kernels, values, 7, 1), expected) << kernels->Name;
}

TEST(PassKernelsTest, KIsLog2OfTheRatioOfInsignificantToSignificantAtMost15) {
    std::vector<int16_t> band(1003, 0);
    band[10] = band[500] = 100;
    band[1002] = -100;
    std::vector<int16_t> sparse(65537, 0);
    sparse[65536] = 64;
    const std::vector<std::pair<std::vector<int16_t>, uint32_t>> cases = {
        {band, 8},    // FloorLog2(1000 / 3)
        {sparse, 15}, // FloorLog2(65536) would be 16
        {std::vector<int16_t>(8, 90), 0}};
    for (const auto& [values, k] : cases) {
        for (const PassKernels* kernels : Runnable()) {
            const BitString bits =
                KernelEncode(*kernels, values, static_cast<int32_t>(values.size()), 1);
            uint32_t read = 0;
            for (size_t i = 1; i < 5; ++i)
                read = read << 1 | uint32_t(bits[i]);
            EXPECT_EQ(read, k) << kernels->Name;
        }
    }
}

// The band {0, 0, 0, 0, 0, -100, 0, 0} at threshold 64 codes as: flag 1, k = 2 (0010), 0 for
// four zeros, then 1, run 01, sign 1 for one zero and the negative coefficient, then 0. The
// visit starts after `lead` filler bits, and the stream is cut after word 1.
struct CutCase {
    const char* name;
    int32_t lead;
    std::vector<int16_t> decoded;
    // What the cut visit read of the run-length groups.
    int64_t runBits;
};

class PassKernelsCut : public testing::TestWithParam<CutCase> {};

TEST_P(PassKernelsCut, StreamEndingInsideARunLengthGroup) {
    const CutCase& c = GetParam();
    const std::vector<int16_t> values = {0, 0, 0, 0, 0, -100, 0, 0};
    BitString bits(size_t(c.lead), false);
    const BitString visit = PlainEncode(values, 1);
    bits.insert(bits.end(), visit.begin(), visit.end());
    for (const PassKernels* kernels : Runnable()) {
        const Decoding d = KernelDecode(*kernels, Words(bits), 8, 8, 7, 32 + c.lead, 2);
        EXPECT_EQ(d.values, c.decoded) << kernels->Name;
        // The first visit counts only the bits before the end, and the visits together read
        // every bit up to it (after a whole group, the next visit's one refinement bit).
        EXPECT_EQ(d.records[0].RunBits, c.runBits) << kernels->Name;
        EXPECT_EQ(d.records[0].StartBit + d.records[0].Bits(), std::min(64, 32 + c.lead + 11));
        int64_t read = 0;
        for (const VisitRecord& r : d.records)
            read += r.Bits();
        EXPECT_EQ(read, 64 - (32 + c.lead)) << kernels->Name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PassKernelsCut,
    testing::Values(
        // The whole visit fits: the coefficient decodes to -64.
        CutCase{"wholeGroup", 20, {0, 0, 0, 0, 0, -64, 0, 0}, 6},
        // Cut after the group's leading 1: the lost run reads 0 and the missing sign as
        // positive, so the coefficient at the current position gets +64.
        CutCase{"afterLeadingOne", 25, {0, 0, 0, 0, 64, 0, 0, 0}, 2},
        // Cut inside the run field: the field is lost as a whole and reads 0.
        CutCase{"insideRun", 24, {0, 0, 0, 0, 64, 0, 0, 0}, 3},
        // Cut before the sign: the run is read, and the missing sign makes it positive.
        CutCase{"beforeSign", 23, {0, 0, 0, 0, 0, 64, 0, 0}, 4},
        // Cut before the group: the zeros read afterwards change nothing.
        CutCase{"beforeGroup", 26, {0, 0, 0, 0, 0, 0, 0, 0}, 1}),
    [](const auto& test) { return std::string(test.param.name); });

// Whole pictures through every table: the same stream, and the same picture from it, as the
// portable table gives, for layouts of many bands, a chroma shift, a block grid and grey.
TEST(PassKernelsTest, EveryTableCodesAndDecodesPicturesAsThePortableOne) {
    cImage picture;
    codectest::MakePicture(picture, 203, 77, 5);
    CodecParams dyadic;
    dyadic.Bpp = 6.0f;
    CodecParams shifted = dyadic;
    shifted.Levels = 3;
    shifted.ChromaShift = 2;
    CodecParams grid = dyadic;
    grid.Partition = 9;
    CodecParams grey = dyadic;
    grey.Color = 0;
    grey.Bpp = 0.7f;
    // A grid of partition 1 has no bands: nothing is coded, and every sample decodes as 0.
    CodecParams none = dyadic;
    none.Partition = 1;
    for (const CodecParams& params : {dyadic, shifted, grid, grey, none}) {
        cImageCompression portable;
        portable.Kernels = RunnablePassKernels().front();
        codectest::CompressCopy(portable, picture, params);
        ASSERT_TRUE(portable.CompressError.empty()) << portable.CompressError;
        const std::vector<uint32_t> words = codectest::StreamWords(portable, portable.FileLength());
        // Decoded into planes that hold other samples: every sample is written or cleared.
        cImage expected;
        expected.Assign(picture);
        portable.Decompress(expected);
        if (params.Partition == 1) {
            for (int p = 0; p < 3; ++p)
                EXPECT_EQ(codectest::PlaneOf(expected, p),
                          std::vector<int16_t>(size_t(expected.PlaneSize(p)), 0));
        }
        // Letting buffers go as soon as they have served changes nothing but the memory held.
        cImageCompression lean;
        lean.KeepBuffers = false;
        cImage work;
        work.Assign(picture);
        lean.Params = params;
        lean.Compress(work);
        EXPECT_EQ(work.PlaneCount(), 0);
        EXPECT_EQ(codectest::StreamWords(lean, lean.FileLength()), words);
        cImage leanDecoded;
        leanDecoded.Assign(picture);
        lean.Decompress(leanDecoded);
        EXPECT_TRUE(codectest::SamePicture(leanDecoded, expected));
        for (const PassKernels* kernels : Runnable()) {
            cImageCompression codec;
            codec.Kernels = kernels;
            codectest::CompressCopy(codec, picture, params);
            EXPECT_EQ(codectest::StreamWords(codec, codec.FileLength()), words) << kernels->Name;
            cImage decoded;
            decoded.Assign(picture);
            codec.Decompress(decoded);
            EXPECT_TRUE(codectest::SamePicture(decoded, expected)) << kernels->Name;
        }
    }
}

TEST(PassKernelsTest, TheChosenTableIsTheBestLevelsWithPdepWhereItIsFast) {
    const std::string best = cpu::LevelName(cpu::Best());
    EXPECT_EQ(ChosenPassKernels().Name,
              best + (cpu::FastBmi2() && cpu::Best() != cpu::Level::Baseline ? " with PDEP" : ""));
    EXPECT_STREQ(Runnable().front()->Name, "baseline");
}

} // namespace
