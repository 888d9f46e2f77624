// BandDesc and the helpers of the band layout: a transformed plane is divided into bands,
// each coded as a unit with its own threshold, dyadic (by subband) or as a block grid.
#pragma once

#include "wavelet/Bands.h"

#include <cstdint>

// One band of one plane: its rectangle (plane columns and rows: the coefficient at plane
// column x and row y is sample y * Stride + x of its plane), its starting threshold and where
// its bit planes lie.
struct BandDesc {
    BandRect Rect;
    int32_t Stride; // Width for luma, HalfWidth for chroma
    // The threshold of the first pass; each pass halves it.
    int32_t Threshold;
    // Coefficients not yet significant: all of them after layout; the decoder lowers it.
    int32_t Insignificant;
    // The band's first group of 64 coefficients among its plane's groups.
    int64_t FirstGroup;
};

// Floor of log2 of the value's magnitude; 0 for 0, 1 and -1.
int32_t FloorLog2(int32_t value);

// Sizes of a block grid of partition P over a picture: blocks BlockW x BlockH (luma) and
// BlockWc x BlockH (chroma), Side x Side blocks, the last column and row reaching the edge.
struct BlockGrid {
    int32_t BlockW;
    int32_t BlockWc;
    int32_t BlockH;
    int32_t Side;
};

// The grid of partition P (1 or more) over a picture whose width and height are at least P.
BlockGrid BlockGridOf(int32_t width, int32_t halfWidth, int32_t height, int32_t partition);

// True when every chroma block of the grid lies inside the chroma plane. Flooring
// HalfWidth / P can leave the grid wider than the plane (a 7 x 7 picture at P 4 gives
// 6 x 6 blocks of chroma width 1 over a plane 4 wide); such a grid cannot be coded.
bool ChromaGridFits(const BlockGrid& grid, int32_t halfWidth);
