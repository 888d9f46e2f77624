// BandDesc and the helpers of the band layout: a transformed plane is divided into bands,
// each coded as a unit with its own threshold, dyadic (by subband) or as a block grid.
#pragma once

#include <cstdint>

// One rectangular band of one plane. Columns and rows are those of the plane: the coefficient
// at plane column x and plane row y is sample y * Stride + x of its plane.
struct BandDesc {
    int32_t FirstCol; // plane column of the band's left edge
    int32_t FirstRow; // plane row of the band's top edge
    int32_t LastCol;  // inclusive: FirstCol + Cols - 1
    int32_t LastRow;  // inclusive: FirstRow + Rows - 1
    int32_t Cols;     // may be 0
    int32_t Rows;     // may be 0
    int32_t Stride;   // Width for luma, HalfWidth for chroma
    // The starting threshold after layout; every visit halves it.
    int32_t Threshold;
    // Coefficients not yet significant: Cols * Rows after layout; the decoder lowers it.
    int32_t Remaining;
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
