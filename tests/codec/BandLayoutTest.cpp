// Band layouts: FloorLog2, the dyadic layout's rectangles and thresholds, and the block grid's
// order and thresholds.
#include "codec/BandLayout.h"

#include "codec/ImageCompression.h"
#include "image/Image.h"

#include "CodecTestAccess.h"

#include <gtest/gtest.h>

#include <climits>
#include <utility>
#include <vector>

namespace {

using Access = cCodecTestAccess;

// A value paired with the floor of log2 of its magnitude.
struct Log2Case {
    int32_t value;
    int32_t log2;
};

class FloorLog2Table : public testing::TestWithParam<Log2Case> {};

// The cases show that 0 gives 0 like 1 and -1, and that INT32_MIN gives 31 because its magnitude
// is 2^31, which is one more than INT32_MAX (30).
TEST_P(FloorLog2Table, IsTheFloorOfLog2OfTheMagnitude) {
    EXPECT_EQ(FloorLog2(GetParam().value), GetParam().log2);
}

INSTANTIATE_TEST_SUITE_P(Cases, FloorLog2Table,
                         testing::Values(Log2Case{0, 0}, Log2Case{1, 0}, Log2Case{-1, 0},
                                         Log2Case{2, 1}, Log2Case{3, 1}, Log2Case{4, 2},
                                         Log2Case{7, 2}, Log2Case{-8, 3}, Log2Case{333, 8},
                                         Log2Case{65536, 16}, Log2Case{INT32_MAX, 30},
                                         Log2Case{INT32_MIN, 31}));

// A codec object sized for a picture, ready for a layout.
void SizeFor(cImageCompression& codec, int32_t width, int32_t height) {
    // Width, chroma half width and height are all a layout needs from the codec. HalfOf rounds up
    // here: 9 gives 5, as the zero-level case checks.
    codec.Width = width;
    Access::HalfWidth(codec) = HalfOf(width);
    codec.Height = height;
}

// A band's rectangle and threshold flattened into one value. The defaulted == compares all five
// fields, so a wrong threshold fails just like a wrong rectangle.
struct Rect {
    int32_t firstCol, firstRow, cols, rows, threshold;
    bool operator==(const Rect&) const = default;
};

// Prints a band as "(3,0 2x2 @128)": first column and row, size, then threshold.
std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << "(" << r.firstCol << "," << r.firstRow << " " << r.cols << "x" << r.rows << " @"
              << r.threshold << ")";
}

Rect RectOf(const BandDesc& b) {
    return {b.Rect.X, b.Rect.Y, b.Rect.Width, b.Rect.Height, b.Threshold};
}

// Every band's count of coefficients not yet significant is its area, and its stride its
// plane's width.
void ExpectConsistent(const BandDesc* bands, int32_t count, int32_t stride) {
    // A fresh layout has no significant coefficient yet, so the count equals the area. The stride
    // is the plane's width: 512 for a 512-wide luma plane and 256 for its chroma.
    for (int32_t j = 0; j < count; ++j) {
        const BandDesc& b = bands[j];
        EXPECT_EQ(b.Insignificant, b.Rect.Area()) << "band " << j;
        EXPECT_EQ(b.Stride, stride) << "band " << j;
    }
}

// The layout of `params` for a picture, through LayOut: each band's groups follow those of the
// band before it, U and V sharing one count, and the plane's groups are their sum.
void ExpectGroupsBandByBand(cImageCompression& codec, const CodecParams& params, int64_t lumaGroups,
                            int64_t chromaGroups) {
    // LayOut lays out from Params, so Params is set first.
    codec.Params = params;
    ASSERT_TRUE(Access::LayOut(codec));
    // Running sums of groups. Each band's FirstGroup must equal the groups of all bands before it,
    // and GroupsOf is taken per band, so a small band still occupies whole groups.
    int64_t y = 0;
    int64_t c = 0;
    for (int32_t j = 0; j < Access::BandCount(codec); ++j) {
        EXPECT_EQ(Access::BandsY(codec)[j].FirstGroup, y) << "band " << j;
        EXPECT_EQ(Access::BandsU(codec)[j].FirstGroup, c) << "band " << j;
        EXPECT_EQ(Access::BandsV(codec)[j].FirstGroup, c) << "band " << j;
        y += GroupsOf(Access::BandsY(codec)[j].Rect.Area());
        // Only U's areas are summed. V is held to the same FirstGroup, which holds only while U
        // and V have equal rectangles.
        c += GroupsOf(Access::BandsU(codec)[j].Rect.Area());
    }
    EXPECT_EQ(Access::LumaGroups(codec), lumaGroups);
    EXPECT_EQ(Access::ChromaGroups(codec), chromaGroups);
    EXPECT_EQ(y, lumaGroups);
    EXPECT_EQ(c, chromaGroups);
}

// Only levels and partition are set; every other parameter keeps its default.
CodecParams LayoutParams(int32_t levels, int32_t partition) {
    CodecParams p;
    p.Levels = levels;
    p.Partition = partition;
    return p;
}

// U and V must match band by band in rectangle and threshold.
void ExpectChromaArraysIdentical(const cImageCompression& codec) {
    for (int32_t j = 0; j < Access::BandCount(codec); ++j)
        EXPECT_EQ(RectOf(Access::BandsU(codec)[j]), RectOf(Access::BandsV(codec)[j]))
            << "band " << j;
}

// Five levels give 3 * 5 + 1 = 16 bands. The low pass is 512 >> 5 = 16 on each side, with
// threshold 64.
TEST(BandLayoutTest, Dyadic512With5LevelsGivesSixteenBandsDoublingPerLevel) {
    cImageCompression codec;
    SizeFor(codec, 512, 512);
    ASSERT_TRUE(Access::LayoutDyadic(codec, 5, 0));
    EXPECT_EQ(Access::BandCount(codec), 16);
    EXPECT_EQ(Access::LayoutLevels(codec), 5);
    EXPECT_EQ(RectOf(Access::BandsY(codec)[0]), (Rect{0, 0, 16, 16, 64}));
    // Level k (from the coarsest) holds bands 3k+1 to 3k+3 of side 16 * 2^k at 128 * 2^k.
    for (int32_t k = 0; k < 5; ++k) {
        // k = 0 gives side 16 at threshold 128, and k = 4 gives side 256 at 2048, in bands 13 to
        // 15.
        const int32_t side = 16 << k;
        const int32_t threshold = 128 << k;
        // Within a level the order is the band to the right of the low pass, then the diagonal
        // one, then the one below.
        EXPECT_EQ(RectOf(Access::BandsY(codec)[3 * k + 1]), (Rect{side, 0, side, side, threshold}));
        EXPECT_EQ(RectOf(Access::BandsY(codec)[3 * k + 2]),
                  (Rect{side, side, side, side, threshold}));
        EXPECT_EQ(RectOf(Access::BandsY(codec)[3 * k + 3]), (Rect{0, side, side, side, threshold}));
    }
    // Chroma band 0 is 256 >> 5 = 8 wide and 512 >> 5 = 16 high. With chroma shift 0 it keeps
    // luma's threshold of 64.
    EXPECT_EQ(RectOf(Access::BandsU(codec)[0]), (Rect{0, 0, 8, 16, 64}));
    for (int32_t j = 13; j <= 15; ++j) {
        EXPECT_EQ(Access::BandsU(codec)[j].Rect.Width, 128);
        EXPECT_EQ(Access::BandsU(codec)[j].Rect.Height, 256);
    }
    ExpectConsistent(Access::BandsY(codec), Access::BandCount(codec), 512);
    ExpectConsistent(Access::BandsU(codec), Access::BandCount(codec), 256);
    ExpectChromaArraysIdentical(codec);
    // Every band a whole number of groups: the plane's samples over 64.
    ExpectGroupsBandByBand(codec, LayoutParams(5, 0), 512 * 512 / 64, 256 * 512 / 64);
}

TEST(BandLayoutTest, ChromaShiftDelaysEveryChromaBand) {
    cImageCompression codec;
    SizeFor(codec, 64, 48);
    // A chroma shift of 2 multiplies every chroma threshold by 4.
    ASSERT_TRUE(Access::LayoutDyadic(codec, 3, 2));
    for (int32_t j = 0; j < Access::BandCount(codec); ++j)
        EXPECT_EQ(Access::BandsU(codec)[j].Threshold, Access::BandsY(codec)[j].Threshold << 2)
            << "band " << j;
    ExpectChromaArraysIdentical(codec);
}

// With an odd size the low pass takes the larger half: 3 of 5 columns and 2 of 3 rows. The
// high-pass bands get 2 columns and 1 row. Each of the 4 bands, though smaller than 64 samples,
// counts one group.
TEST(BandLayoutTest, Dyadic5By3WithOneLevelSplitsLowPassFirst) {
    cImageCompression codec;
    SizeFor(codec, 5, 3);
    ASSERT_TRUE(Access::LayoutDyadic(codec, 1, 0));
    ASSERT_EQ(Access::BandCount(codec), 4);
    const std::vector<Rect> expected = {
        {0, 0, 3, 2, 64}, {3, 0, 2, 2, 128}, {3, 2, 2, 1, 128}, {0, 2, 3, 1, 128}};
    for (int32_t j = 0; j < 4; ++j)
        EXPECT_EQ(RectOf(Access::BandsY(codec)[j]), expected[size_t(j)]);
    // Right and Bottom are one past the last column and row, so the right band ends exactly at the
    // plane's edge.
    EXPECT_EQ(Access::BandsY(codec)[1].Rect.Right(), 5);
    EXPECT_EQ(Access::BandsY(codec)[1].Rect.Bottom(), 2);
    // Each band, however small, starts a group of its own.
    ExpectGroupsBandByBand(codec, LayoutParams(1, 0), 4, 4);
}

TEST(BandLayoutTest, ZeroLevelsGiveOneBandPerPlane) {
    cImageCompression codec;
    SizeFor(codec, 9, 7);
    // A chroma shift of 3 on the single band gives U the threshold 64 << 3 = 512, over the 5
    // chroma columns of a 9-wide picture.
    ASSERT_TRUE(Access::LayoutDyadic(codec, 0, 3));
    ASSERT_EQ(Access::BandCount(codec), 1);
    EXPECT_EQ(Access::LayoutLevels(codec), 0);
    EXPECT_EQ(RectOf(Access::BandsY(codec)[0]), (Rect{0, 0, 9, 7, 64}));
    EXPECT_EQ(RectOf(Access::BandsU(codec)[0]), (Rect{0, 0, 5, 7, 64 << 3}));
}

// Halving one column leaves the high-pass columns 0 wide at every level. Bands 3k+1 and 3k+2 are
// therefore empty, with nothing insignificant, while band 3k+3, below the low pass, keeps the
// single column.
TEST(BandLayoutTest, PlaneOneSampleWideHasEmptyRightHandBands) {
    cImageCompression codec;
    SizeFor(codec, 1, 20);
    ASSERT_TRUE(Access::LayoutDyadic(codec, 3, 0));
    for (int32_t k = 0; k < 3; ++k) {
        for (int32_t j : {3 * k + 1, 3 * k + 2}) {
            EXPECT_EQ(Access::BandsY(codec)[j].Rect.Width, 0) << "band " << j;
            EXPECT_EQ(Access::BandsY(codec)[j].Insignificant, 0) << "band " << j;
        }
        EXPECT_EQ(Access::BandsY(codec)[3 * k + 3].Rect.Width, 1);
    }
    ExpectConsistent(Access::BandsY(codec), Access::BandCount(codec), 1);
}

// Partition 4 cuts each axis at 0, 128 and 256, and the last block takes the remaining 256. Bands
// run ring by ring from the corner as (column, row) pairs, with thresholds 64, 128 and 256 per
// ring. Chroma halves the column start and width, keeps the rows, and with shift 1 doubles the
// threshold.
TEST(BandLayoutTest, BlockGridOfPartition4RunsRingByRing) {
    cImageCompression codec;
    SizeFor(codec, 512, 512);
    ASSERT_TRUE(Access::LayoutBlockGrid(codec, 4, 1));
    ASSERT_EQ(Access::BandCount(codec), 9);
    EXPECT_EQ(Access::LayoutLevels(codec), 2);
    const std::vector<std::pair<int32_t, int32_t>> order = {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 2},
                                                            {1, 2}, {2, 2}, {2, 1}, {2, 0}};
    const std::vector<int32_t> thresholds = {64, 128, 128, 128, 256, 256, 256, 256, 256};
    const int32_t starts[] = {0, 128, 256};
    const int32_t sides[] = {128, 128, 256};
    for (int32_t j = 0; j < 9; ++j) {
        const auto [m, i] = order[size_t(j)];
        EXPECT_EQ(RectOf(Access::BandsY(codec)[j]),
                  (Rect{starts[m], starts[i], sides[m], sides[i], thresholds[size_t(j)]}))
            << "band " << j;
        EXPECT_EQ(RectOf(Access::BandsU(codec)[j]), (Rect{starts[m] / 2, starts[i], sides[m] / 2,
                                                          sides[i], thresholds[size_t(j)] * 2}))
            << "band " << j;
    }
    ExpectConsistent(Access::BandsY(codec), Access::BandCount(codec), 512);
    ExpectConsistent(Access::BandsU(codec), Access::BandCount(codec), 256);
    ExpectChromaArraysIdentical(codec);
    ExpectGroupsBandByBand(codec, LayoutParams(5, 4), 512 * 512 / 64, 256 * 512 / 64);
}

// Partition 1 gives no bands, no levels and no groups, so the totals are 0 for both planes.
TEST(BandLayoutTest, BlockGridOfPartition1HasNoBands) {
    cImageCompression codec;
    SizeFor(codec, 512, 512);
    ASSERT_TRUE(Access::LayoutBlockGrid(codec, 1, 0));
    EXPECT_EQ(Access::BandCount(codec), 0);
    EXPECT_EQ(Access::LayoutLevels(codec), 0);
    ExpectGroupsBandByBand(codec, LayoutParams(5, 1), 0, 0);
}

// Partition 2 leaves a single band covering each plane: luma 512 x 512 and chroma 256 x 512, both
// at threshold 64 with shift 0.
TEST(BandLayoutTest, BlockGridOfPartition2IsOneBandOverTheWholePlane) {
    cImageCompression codec;
    SizeFor(codec, 512, 512);
    ASSERT_TRUE(Access::LayoutBlockGrid(codec, 2, 0));
    ASSERT_EQ(Access::BandCount(codec), 1);
    EXPECT_EQ(Access::LayoutLevels(codec), 0);
    EXPECT_EQ(RectOf(Access::BandsY(codec)[0]), (Rect{0, 0, 512, 512, 64}));
    EXPECT_EQ(RectOf(Access::BandsU(codec)[0]), (Rect{0, 0, 256, 512, 64}));
}

TEST(BandLayoutTest, ChromaBlocksOfWidthZeroLeaveTheLastColumnTheWholePlane) {
    cImageCompression codec;
    SizeFor(codec, 9, 9); // chroma 5 wide: 5 / 6 gives blocks 0 wide
    // The grid for a 9 x 9 picture with 5 chroma columns and partition 6. Its chroma must fit
    // before the layout is tried.
    const BlockGrid grid = BlockGridOf(9, 5, 9, 6);
    ASSERT_TRUE(ChromaGridFits(grid, 5));
    ASSERT_TRUE(Access::LayoutBlockGrid(codec, 6, 0));
    ASSERT_GE(Access::BandCount(codec), 4);
    for (int32_t j = 0; j < Access::BandCount(codec); ++j) {
        const BandDesc& u = Access::BandsU(codec)[j];
        // Each U band is either empty or spans all 5 columns from column 0, and none ends past
        // column 5.
        EXPECT_TRUE(u.Rect.Width == 0 || (u.Rect.X == 0 && u.Rect.Width == 5)) << "band " << j;
        EXPECT_LE(u.Rect.Right(), 5) << "band " << j;
    }
}

// Flooring HalfWidth / P can make the grid wider than the chroma planes; such a grid is
// refused before coding, and the check must see it.
TEST(BandLayoutTest, ChromaGridThatOverrunsTheChromaPlaneIsDetected) {
    // For a 7 x 7 picture with partition 4, the grid's side is 6, which overruns 4 chroma columns,
    // so the check must refuse it. The 512 grid with 256 chroma columns shows that the check does
    // not refuse a grid that fits.
    const BlockGrid grid = BlockGridOf(7, 4, 7, 4);
    EXPECT_EQ(grid.Side, 6);
    EXPECT_FALSE(ChromaGridFits(grid, 4));
    EXPECT_TRUE(ChromaGridFits(BlockGridOf(512, 256, 512, 4), 256));
}

} // namespace
