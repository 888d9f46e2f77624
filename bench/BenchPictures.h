// The pictures the benchmarks code: the default picture, a large picture made from it, and the
// bridge between the peers' interleaved pictures and our planar images.
#pragma once

#include "image/Image.h"
#include "peers/RgbPicture.h"

#include <cstdint>

// The default picture, assets/zelp.bmp (512 x 512); empty when the file is not the plain
// bottom-up 24-bit bitmap it should be.
RgbPicture ReadDefaultPicture();
// The picture `factor` times wider and higher, each sample interpolated bilinearly between the
// nearest pixel centres (edges repeated), in integers so that it is the same on every machine.
RgbPicture ScaledUp(const RgbPicture& picture, int32_t factor);
// The picture as an RGB image, as the bitmap bridge gives it: Plane0 red, Plane1 green,
// Plane2 blue, 0..255. Leaves the image empty when it cannot be allocated.
void ImageFromPicture(const RgbPicture& picture, cImage& image);
