// The pictures the benchmarks code: the default picture and a large picture made from it.
#pragma once

#include "image/Image.h"
#include "image/RgbPicture.h"

#include <cstdint>

// The default picture, assets/zelp.bmp (512 x 512), read by Qt; empty when it cannot be read.
RgbPicture ReadDefaultPicture();
// The picture `factor` times wider and higher, each sample interpolated bilinearly between the
// nearest pixel centres (edges repeated), in integers so that it is the same on every machine.
RgbPicture ScaledUp(const RgbPicture& picture, int32_t factor);
