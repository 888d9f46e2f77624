// The band layouts of cImageCompression: the dyadic layout by subband and the block grid,
// each band with its starting threshold 64 * 2^s, so that it joins the coding in pass s.
#include "codec/BandLayout.h"

#include "codec/ImageCompression.h"
#include "image/Image.h"
#include "image/NewArray.h"

#include <algorithm>

int32_t FloorLog2(int32_t value) {
    // The magnitude as unsigned, so that INT32_MIN has one too.
    uint32_t b = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    int32_t n = 0;
    while (b > 1) {
        b >>= 1;
        ++n;
    }
    return n;
}

BlockGrid BlockGridOf(int32_t width, int32_t halfWidth, int32_t height, int32_t partition) {
    BlockGrid grid{width / partition, halfWidth / partition, height / partition, 0};
    const int32_t nx = (width + grid.BlockW - 1) / grid.BlockW - 1;
    const int32_t ny = (height + grid.BlockH - 1) / grid.BlockH - 1;
    grid.Side = std::min(nx, ny);
    return grid;
}

bool ChromaGridFits(const BlockGrid& grid, int32_t halfWidth) {
    return int64_t(grid.BlockWc) * (grid.Side - 1) <= halfWidth;
}

static void SetBand(BandDesc& band, int32_t firstCol, int32_t firstRow, int32_t cols, int32_t rows,
                    int32_t stride, int32_t threshold) {
    band = BandDesc{BandRect{firstCol, firstRow, cols, rows}, stride, threshold, cols * rows, 0};
}

bool cImageCompression::NewBandArrays(int32_t count) {
    BandsY = NewArray<BandDesc>(count);
    BandsU = NewArray<BandDesc>(count);
    BandsV = NewArray<BandDesc>(count);
    if (BandsY && BandsU && BandsV) {
        BandCount = count;
        return true;
    }
    BandsY.reset();
    BandsU.reset();
    BandsV.reset();
    BandCount = 0;
    return false;
}

// The subbands of one plane, coarse to fine: band 0 is the low-pass corner, and level k
// (counted from the coarsest) holds bands 3k + 1 (upper right), 3k + 2 (lower right) and
// 3k + 3 (lower left), at threshold 64 * 2^(shift + k + 1).
static void DyadicPlane(BandDesc* bands, int32_t levels, int32_t width, int32_t height,
                        int32_t shift) {
    int32_t cw = width;
    int32_t ch = height;
    for (int32_t j = levels - 1; j >= 0; --j) {
        const int32_t hw = HalfOf(cw);
        const int32_t hh = HalfOf(ch);
        const int32_t threshold = 64 << (shift + j + 1);
        SetBand(bands[3 * j + 1], hw, 0, cw - hw, hh, width, threshold);
        SetBand(bands[3 * j + 2], hw, hh, cw - hw, ch - hh, width, threshold);
        SetBand(bands[3 * j + 3], 0, hh, hw, ch - hh, width, threshold);
        cw = hw;
        ch = hh;
    }
    SetBand(bands[0], 0, 0, cw, ch, width, 64 << shift);
}

bool cImageCompression::LayoutDyadic(int32_t levels, int32_t chromaShift) {
    if (!NewBandArrays(3 * levels + 1)) return false;
    DyadicPlane(BandsY.get(), levels, Width, Height, 0);
    DyadicPlane(BandsU.get(), levels, HalfWidth, Height, chromaShift);
    std::copy_n(BandsU.get(), BandCount, BandsV.get());
    LayoutLevels = levels;
    return true;
}

bool cImageCompression::LayoutBlockGrid(int32_t partition, int32_t chromaShift) {
    const BlockGrid grid = BlockGridOf(Width, HalfWidth, Height, partition);
    const int32_t f = grid.Side;
    const int32_t g = f - 1;
    if (!NewBandArrays(f * f)) return false;
    LayoutLevels = f >= 2 ? FloorLog2(f - 1) + 1 : 0;
    const int32_t lastW = Width - grid.BlockW * g;
    const int32_t lastWc = HalfWidth - grid.BlockWc * g;
    const int32_t lastH = Height - grid.BlockH * g;

    // Ring r holds the blocks whose larger coordinate is r: block row r from column 0 to r,
    // then block column r from row r - 1 up to row 0.
    int32_t j = 0;
    auto place = [&](int32_t m, int32_t i) {
        const int32_t a = std::max(m, i);
        const int32_t s = a == 0 ? 0 : FloorLog2(a) + 1;
        const int32_t rows = i == g ? lastH : grid.BlockH;
        SetBand(BandsY.get()[j], grid.BlockW * m, grid.BlockH * i, m == g ? lastW : grid.BlockW,
                rows, Width, 64 << s);
        SetBand(BandsU.get()[j], grid.BlockWc * m, grid.BlockH * i, m == g ? lastWc : grid.BlockWc,
                rows, HalfWidth, 64 << (s + chromaShift));
        BandsV.get()[j] = BandsU.get()[j];
        ++j;
    };
    for (int32_t r = 0; r < f; ++r) {
        for (int32_t m = 0; m <= r; ++m)
            place(m, r);
        for (int32_t i = r - 1; i >= 0; --i)
            place(r, i);
    }
    return true;
}
