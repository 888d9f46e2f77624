// cYuvBytes: the YUV 4:2:2 form of a 24-bit picture at one byte a sample, half the memory of
// its 16-bit planes: what decoded pictures are measured against while the codec works on the
// planes themselves.
#pragma once

#include "image/Image.h"

#include <cstdint>
#include <memory>

class cYuvBytes {
  public:
    int32_t Width = 0;
    int32_t HalfWidth = 0;
    int32_t Height = 0;
    // Y (0..255), U and V (-128..127; ForwardRow gives -127..127 for samples of 0..255), row by
    // row; null without a picture.
    std::unique_ptr<uint8_t[]> Y;
    std::unique_ptr<int8_t[]> U;
    std::unique_ptr<int8_t[]> V;

    // True when the image is a YUV picture whose every sample fits its byte.
    static bool Fits(const cImage& yuv);
    // Room for a picture of that size, all or nothing; false (and nothing held) without memory.
    bool Allocate(int32_t width, int32_t height);
    // The samples of a YUV picture that Fits; false (and nothing held) without memory.
    bool Assign(const cImage& yuv);
    // The samples as a YUV picture of 16-bit planes; false (and the image left without
    // planes) without memory.
    bool ToImage(cImage& yuv) const;
    // Row `row` (of a picture allocated at its size) from rows of Y, U and V samples that fit.
    void SetRow(int32_t row, const int16_t* y, const int16_t* u, const int16_t* v);
    bool Owned() const { return Y != nullptr; }
};

// The mean squared error of the YUV picture b against a, as MeanSquaredError gives it against
// a's samples held in 16-bit planes (added in the same order, so to the same bit); 1e20 when
// they do not match.
double MeanSquaredError(const cYuvBytes& a, const cImage& b);
