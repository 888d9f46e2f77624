// The engine around the filters: which lines of which plane each level visits and in what
// order, when nothing happens at all, the pyramid layout, and exact reconstruction with the
// codec's filter.
#include "LineHarness.h"
#include "wavelet/Daubechies.h"
#include "wavelet/Wavelet44.h"
#include "wavelet/WaveletPelk.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace {

// One line operation: its direction and the samples of the line it was given. The planes of
// these tests number their samples, so the samples say which line of which plane it was,
// wherever the engine placed the line for the call.
struct LineCall {
    bool forward;
    std::vector<int16_t> samples;
    bool operator==(const LineCall&) const = default;
};

std::ostream& operator<<(std::ostream& os, const LineCall& c) {
    os << (c.forward ? "F(" : "I(");
    for (int16_t s : c.samples)
        os << s << ' ';
    return os << ")";
}

std::vector<int16_t> LineOf(const int16_t* line, int32_t length, ptrdiff_t stride) {
    std::vector<int16_t> samples;
    for (int32_t i = 0; i < length; ++i)
        samples.push_back(line[i * stride]);
    return samples;
}

// Sample i of the plane becomes first + i.
void Number(int16_t* plane, int64_t count, int16_t first) {
    for (int64_t i = 0; i < count; ++i)
        plane[i] = static_cast<int16_t>(first + i);
}

void Number(cImage& image) {
    for (int p = 0; p < image.PlaneCount(); ++p)
        Number(image.PlanePointer(p), image.PlaneSize(p), static_cast<int16_t>(1000 * p));
}

// Leaves every line alone and records the calls, and whether scratch lines that hold the
// line's bands were in place during each of them.
class RecordingFilter : public cWavelet {
  public:
    std::vector<LineCall> Calls;
    bool ScratchAlwaysFitted = true;

    void ForwardLine(int16_t* line, int32_t length, int32_t stride) override {
        Record(true, line, length, stride);
    }
    void InverseLine(int16_t* line, int32_t length, int32_t stride) override {
        Record(false, line, length, stride);
    }

  private:
    void Record(bool forward, int16_t* line, int32_t length, int32_t stride) {
        ScratchAlwaysFitted = ScratchAlwaysFitted && ScratchFits(length);
        Calls.push_back({forward, LineOf(line, length, stride)});
    }
};

struct Region {
    int32_t width;
    int32_t height;
};

// The calls of a forward pass over these regions: every row of a region, then its columns.
std::vector<LineCall> ForwardCalls(const int16_t* plane, int32_t pitch,
                                   const std::vector<Region>& regions) {
    std::vector<LineCall> calls;
    for (const Region& r : regions) {
        for (int32_t y = 0; y < r.height; ++y)
            calls.push_back({true, LineOf(plane + y * pitch, r.width, 1)});
        for (int32_t x = 0; x < r.width; ++x)
            calls.push_back({true, LineOf(plane + x, r.height, pitch)});
    }
    return calls;
}

// The calls of an inverse pass over these regions, in the order given: columns, then rows.
std::vector<LineCall> InverseCalls(const int16_t* plane, int32_t pitch,
                                   const std::vector<Region>& regions) {
    std::vector<LineCall> calls;
    for (const Region& r : regions) {
        for (int32_t x = 0; x < r.width; ++x)
            calls.push_back({false, LineOf(plane + x, r.height, pitch)});
        for (int32_t y = 0; y < r.height; ++y)
            calls.push_back({false, LineOf(plane + y * pitch, r.width, 1)});
    }
    return calls;
}

struct RegionCase {
    const char* name;
    int32_t width;
    int32_t height;
    int32_t levels;
    std::vector<Region> forwardRegions;
};

void PrintTo(const RegionCase& c, std::ostream* os) {
    *os << c.name;
}

class EngineRegions : public ::testing::TestWithParam<RegionCase> {};

TEST_P(EngineRegions, ForwardWalksRowsThenColumnsOfEachRegion) {
    const RegionCase& c = GetParam();
    std::vector<int16_t> plane(size_t(c.width) * size_t(c.height));
    Number(plane.data(), int64_t(plane.size()), 0);
    RecordingFilter filter;
    filter.ForwardPlane(plane.data(), c.width, c.height, c.levels);
    EXPECT_EQ(filter.Calls, ForwardCalls(plane.data(), c.width, c.forwardRegions));
    EXPECT_TRUE(filter.ScratchAlwaysFitted);
    EXPECT_EQ(filter.LowScratch, nullptr);
    EXPECT_EQ(filter.HighScratch, nullptr);
}

TEST_P(EngineRegions, InverseWalksSmallestRegionFirstColumnsThenRows) {
    const RegionCase& c = GetParam();
    std::vector<int16_t> plane(size_t(c.width) * size_t(c.height));
    Number(plane.data(), int64_t(plane.size()), 0);
    RecordingFilter filter;
    filter.InversePlane(plane.data(), c.width, c.height, c.levels);
    const std::vector<Region> smallestFirst(c.forwardRegions.rbegin(), c.forwardRegions.rend());
    EXPECT_EQ(filter.Calls, InverseCalls(plane.data(), c.width, smallestFirst));
    EXPECT_TRUE(filter.ScratchAlwaysFitted);
    EXPECT_EQ(filter.LowScratch, nullptr);
    EXPECT_EQ(filter.HighScratch, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EngineRegions,
    ::testing::Values(
        RegionCase{"ThirteenBySixThreeLevels", 13, 6, 3, {{13, 6}, {7, 3}, {4, 2}}},
        RegionCase{"EightByEightFiveLevels", 8, 8, 5, {{8, 8}, {4, 4}, {2, 2}, {1, 1}, {1, 1}}},
        RegionCase{"OneByOneThreeLevels", 1, 1, 3, {{1, 1}, {1, 1}, {1, 1}}},
        RegionCase{"TallNineByTwoOneLevel", 2, 9, 1, {{2, 9}}},
        // Wider than a block of columns: two whole blocks and a part of one.
        RegionCase{"SeventyByFortyTwoLevels", 70, 40, 2, {{70, 40}, {35, 20}}},
        RegionCase{"SixtyFiveByThreeEightLevels",
                   65,
                   3,
                   8,
                   {{65, 3}, {33, 2}, {17, 1}, {9, 1}, {5, 1}, {3, 1}, {2, 1}, {1, 1}}}),
    linetest::CaseName());

TEST(Engine, YuvImageOfOddWidthTransformsChromaAsHalfWidthPlanes) {
    cImage image;
    image.AllocateYUV(7, 2);
    ASSERT_EQ(image.Owned, 1);
    Number(image);
    RecordingFilter filter;
    filter.ForwardImage(image, 1);
    std::vector<LineCall> expected = ForwardCalls(image.Plane0.get(), 7, {{7, 2}});
    for (const int16_t* chroma : {image.Plane1.get(), image.Plane2.get()}) {
        const auto calls = ForwardCalls(chroma, 4, {{4, 2}});
        expected.insert(expected.end(), calls.begin(), calls.end());
    }
    EXPECT_EQ(filter.Calls, expected);

    filter.Calls.clear();
    filter.InverseImage(image, 1);
    expected = InverseCalls(image.Plane0.get(), 7, {{7, 2}});
    for (const int16_t* chroma : {image.Plane1.get(), image.Plane2.get()}) {
        const auto calls = InverseCalls(chroma, 4, {{4, 2}});
        expected.insert(expected.end(), calls.begin(), calls.end());
    }
    EXPECT_EQ(filter.Calls, expected);
}

TEST(Engine, RgbAndMonochromeImagesTransformTheirFullPlanes) {
    cImage rgb;
    rgb.AllocateRGB(3, 2);
    ASSERT_EQ(rgb.Owned, 1);
    Number(rgb);
    RecordingFilter filter;
    filter.ForwardImage(rgb, 1);
    std::vector<LineCall> expected;
    for (const int16_t* plane : {rgb.Plane0.get(), rgb.Plane1.get(), rgb.Plane2.get()}) {
        const auto calls = ForwardCalls(plane, 3, {{3, 2}});
        expected.insert(expected.end(), calls.begin(), calls.end());
    }
    EXPECT_EQ(filter.Calls, expected);

    cImage grey;
    grey.AllocateRGB(3, 2);
    grey.Plane1.reset();
    grey.Plane2.reset();
    grey.Format = FORMAT_MONOCHROME;
    Number(grey);
    filter.Calls.clear();
    filter.InverseImage(grey, 1);
    EXPECT_EQ(filter.Calls, InverseCalls(grey.Plane0.get(), 3, {{3, 2}}));
}

// Levels below 1, an image without planes and an unknown format leave everything alone.
TEST(Engine, NothingHappensWithoutLevelsPlanesOrFormat) {
    RecordingFilter filter;
    std::vector<int16_t> plane(12);
    for (int32_t levels : {0, -3}) {
        filter.ForwardPlane(plane.data(), 4, 3, levels);
        filter.InversePlane(plane.data(), 4, 3, levels);
    }

    cImage image;
    image.AllocateYUV(4, 3);
    ASSERT_EQ(image.Owned, 1);
    for (int32_t levels : {0, -3}) {
        filter.ForwardImage(image, levels);
        filter.InverseImage(image, levels);
    }
    for (int32_t format : {0, 4}) {
        image.Format = format;
        filter.ForwardImage(image, 2);
        filter.InverseImage(image, 2);
    }

    cImage empty;
    filter.ForwardImage(empty, 2);
    cImage failed;
    failed.Format = FORMAT_YUV;
    failed.Width = 4;
    failed.HalfWidth = 2;
    failed.Height = 3;
    filter.ForwardImage(failed, 2);
    filter.InverseImage(failed, 2);

    EXPECT_TRUE(filter.Calls.empty());
    EXPECT_EQ(filter.LowScratch, nullptr);
}

TEST(Engine, LevelsBelowOneLeaveSamplesUnchanged) {
    cDaubechies4 filter;
    cImage image;
    image.AllocateRGB(5, 4);
    ASSERT_EQ(image.Owned, 1);
    for (int p = 0; p < 3; ++p)
        for (int64_t i = 0; i < image.PlaneSize(p); ++i)
            image.PlanePointer(p)[i] = static_cast<int16_t>(i * 7 + p);
    cImage before;
    before.Assign(image);
    for (int32_t levels : {0, -3}) {
        filter.ForwardImage(image, levels);
        filter.InverseImage(image, levels);
    }
    EXPECT_EQ(MeanSquaredError(before, image), 0.0);
}

// A plain split that writes its bands back unscaled shows where the engine leaves them.
class SplitOnly : public cWavelet {
  public:
    void ForwardLine(int16_t* line, int32_t length, int32_t stride) override {
        ASSERT_TRUE(ScratchFits(length));
        const LineBands b = Bands(length);
        SplitLine(b, line, stride);
        WriteBands(b, line, stride);
    }
    void InverseLine(int16_t* line, int32_t length, int32_t stride) override {
        ASSERT_TRUE(ScratchFits(length));
        const LineBands b = Bands(length);
        ReadBands(b, line, stride);
        MergeLine(b, line, stride);
    }
};

TEST(Engine, OddRowKeepsItsLowPassSamplesFirst) {
    SplitOnly filter;
    std::vector<int16_t> row{10, 11, 12, 13, 14};
    filter.ForwardPlane(row.data(), 5, 1, 1);
    EXPECT_EQ(row, (std::vector<int16_t>{10, 12, 14, 11, 13}));
    filter.InversePlane(row.data(), 5, 1, 1);
    EXPECT_EQ(row, (std::vector<int16_t>{10, 11, 12, 13, 14}));
}

TEST(Engine, TwoLevelsNestTheLowPassQuarter) {
    SplitOnly filter;
    // Sample value 10 * row + column, so every position tells where it came from.
    std::vector<int16_t> plane(5 * 3);
    for (int16_t y = 0; y < 3; ++y)
        for (int16_t x = 0; x < 5; ++x)
            plane[size_t(y * 5 + x)] = int16_t(10 * y + x);
    filter.ForwardPlane(plane.data(), 5, 3, 2);
    // Level one orders each row as columns 0, 2, 4 | 1, 3 and the rows as 0, 2 | 1. Level two
    // splits only the 3 x 2 corner again; the last row stays as level one left it.
    const std::vector<int16_t> expected{0,  4,  2,  1,  3,  //
                                        20, 24, 22, 21, 23, //
                                        10, 12, 14, 11, 13};
    EXPECT_EQ(plane, expected);
}

// One forward level of the whole plane must match each row, then each column, transformed
// on fresh scratch: the engine's reuse of its scratch lines from line to line (long rows
// before short columns) may not show in any result.
template <class Filter> void ExpectLevelMatchesFreshLines(int32_t width, int32_t height) {
    std::mt19937 random(uint32_t(width * 100 + height));
    std::uniform_int_distribution<int> sample(-300, 300);
    std::vector<int16_t> plane(size_t(width) * size_t(height));
    for (auto& s : plane)
        s = static_cast<int16_t>(sample(random));
    std::vector<int16_t> reference = plane;

    Filter filter;
    filter.ForwardPlane(plane.data(), width, height, 1);

    Filter fresh;
    for (int32_t y = 0; y < height; ++y) {
        ASSERT_TRUE(fresh.ObtainScratch(width, height));
        fresh.ForwardLine(reference.data() + y * width, width, 1);
    }
    for (int32_t x = 0; x < width; ++x) {
        ASSERT_TRUE(fresh.ObtainScratch(width, height));
        fresh.ForwardLine(reference.data() + x, height, width);
    }
    EXPECT_EQ(plane, reference) << width << " x " << height;
}

TEST(Engine, ScratchReuseNeverShowsInResults) {
    const Region sizes[] = {{9, 3}, {3, 9}, {5, 2}, {2, 7}, {1, 4}, {6, 1}, {12, 5}};
    for (const Region& r : sizes) {
        ExpectLevelMatchesFreshLines<cWavelet_Pelk>(r.width, r.height);
        ExpectLevelMatchesFreshLines<cWavelet_4_4_128>(r.width, r.height);
        ExpectLevelMatchesFreshLines<cDaubechies4>(r.width, r.height);
        ExpectLevelMatchesFreshLines<cDaubechies_9_7>(r.width, r.height);
    }
}

// The codec filter as the engine lifts any filter's columns, one gathered column at a time
// through the line operations: the reference for the filter's own column lifting.
class PelkThroughLines : public cWavelet_Pelk {
  protected:
    void ColumnLines(int16_t* plane, ptrdiff_t pitch, int32_t cw, int32_t ch,
                     bool forward) override {
        cWavelet::ColumnLines(plane, pitch, cw, ch, forward);
    }
};

// Forward and inverse over several levels, each on its own random plane over the whole 16-bit
// range (wrap-around included), against the reference; widths around the column blocks.
TEST(Engine, CodecFilterColumnBlocksMatchTheLineOperations) {
    const Region sizes[] = {{1, 1},  {1, 9},  {7, 1},   {2, 2},   {31, 5}, {32, 3},
                            {33, 8}, {64, 2}, {65, 17}, {97, 40}, {130, 7}};
    std::mt19937 random(4711);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    for (const Region& r : sizes) {
        for (int32_t levels : {1, 3, 10}) {
            for (bool forward : {true, false}) {
                std::vector<int16_t> plane(size_t(r.width) * size_t(r.height));
                for (auto& s : plane)
                    s = static_cast<int16_t>(sample(random));
                std::vector<int16_t> expected = plane;
                cWavelet_Pelk fast;
                PelkThroughLines reference;
                if (forward) {
                    ASSERT_TRUE(fast.ForwardPlane(plane.data(), r.width, r.height, levels));
                    ASSERT_TRUE(reference.ForwardPlane(expected.data(), r.width, r.height, levels));
                } else {
                    ASSERT_TRUE(fast.InversePlane(plane.data(), r.width, r.height, levels));
                    ASSERT_TRUE(reference.InversePlane(expected.data(), r.width, r.height, levels));
                }
                EXPECT_EQ(plane, expected) << r.width << " x " << r.height << ", " << levels
                                           << (forward ? " levels forward" : " levels inverse");
            }
        }
    }
}

// Picture samples: Y and RGB 0..255, U and V -127..127.
void FillPicture(cImage& image, std::mt19937& random) {
    std::uniform_int_distribution<int> full(0, 255);
    std::uniform_int_distribution<int> chroma(-127, 127);
    for (int p = 0; p < image.PlaneCount(); ++p) {
        const bool signedChroma = image.Format == FORMAT_YUV && p > 0;
        for (int64_t i = 0; i < image.PlaneSize(p); ++i)
            image.PlanePointer(p)[i] =
                static_cast<int16_t>(signedChroma ? chroma(random) : full(random));
    }
}

TEST(Engine, CodecFilterRestoresRandomPicturesExactly) {
    std::mt19937 random(3102);
    std::uniform_int_distribution<int32_t> side(1, 47);
    std::uniform_int_distribution<int32_t> levelCount(1, 8);
    cWavelet_Pelk filter;
    for (int trial = 0; trial < 60; ++trial) {
        // Start with the smallest pictures, then random sizes up to odd sizes in the forties.
        const int32_t width = trial < 4 ? 1 + trial % 2 : side(random);
        const int32_t height = trial < 4 ? 1 + trial / 2 : side(random);
        const int32_t levels = levelCount(random);
        cImage image;
        if (trial % 3 == 0)
            image.AllocateRGB(width, height);
        else
            image.AllocateYUV(width, height);
        ASSERT_EQ(image.Owned, 1);
        FillPicture(image, random);
        cImage original;
        original.Assign(image);

        filter.ForwardImage(image, levels);
        if (width * height > 1) {
            EXPECT_NE(MeanSquaredError(original, image), 0.0) << width << " x " << height;
        }
        filter.InverseImage(image, levels);
        EXPECT_EQ(MeanSquaredError(original, image), 0.0)
            << width << " x " << height << ", " << levels << " levels";
    }
}

// The other filters come back close to the picture after a few levels, the 4/4 exactly.
TEST(Engine, OtherFiltersRoundTripPictures) {
    std::mt19937 random(97);
    cImage picture;
    picture.AllocateYUV(37, 29);
    ASSERT_EQ(picture.Owned, 1);
    FillPicture(picture, random);

    std::unique_ptr<cWavelet> filters[] = {std::make_unique<cWavelet_4_4_128>(),
                                           std::make_unique<cDaubechies4>(),
                                           std::make_unique<cDaubechies_9_7>()};
    const double worstMse[] = {0.0, 16.0, 16.0};
    for (size_t f = 0; f < 3; ++f) {
        cImage image;
        image.Assign(picture);
        filters[f]->ForwardImage(image, 3);
        EXPECT_GT(MeanSquaredError(picture, image), 100.0) << f;
        filters[f]->InverseImage(image, 3);
        EXPECT_LE(MeanSquaredError(picture, image), worstMse[f]) << f;
    }
}

} // namespace
