// RgbPicture: a picture as 8-bit red, green and blue interleaved, as the peer codecs take and
// give it and as decoded pictures are measured against, and the bridge between it and our
// planar images.
#pragma once

#include "image/Image.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

struct RgbPicture {
    int32_t Width = 0;
    int32_t Height = 0;
    // Rows top to bottom without padding, three bytes a pixel: red, green, blue.
    std::vector<uint8_t> Pixels;

    // Take that size; the pixels are kept (and not cleared) when the size does not change.
    void Resize(int32_t width, int32_t height);
    // Bytes in a row.
    size_t Pitch() const { return size_t(Width) * 3; }
};

// The picture as an RGB image, as the bitmap bridge gives it: Plane0 red, Plane1 green,
// Plane2 blue, 0..255. Leaves the image empty when it cannot be allocated.
void ImageFromPicture(const RgbPicture& picture, cImage& image);
// The picture as a YUV 4:2:2 image, by the rule of ConvertToYUV, a row at a time (no RGB
// planes are made). Leaves the image without planes when it cannot be allocated.
void YuvImageFromPicture(const RgbPicture& picture, cImage& image);
// An RGB image of samples 0..255 as an interleaved picture.
RgbPicture PictureFromRgbImage(const cImage& image);

// The pixels of the rectangle at column x, row y, width x height, clipped to the picture;
// empty when nothing of it lies inside.
RgbPicture CropPicture(const RgbPicture& picture, int32_t x, int32_t y, int32_t width,
                       int32_t height);

// How many pixels of a picture take each value 0..255 in red, green, blue and Y (the Y of each
// pixel's own colour, as PixelYUV gives it).
struct PictureHistograms {
    std::array<std::array<int64_t, 256>, 4> Counts{};
};
PictureHistograms HistogramsOf(const RgbPicture& picture);
