// Error maps: how far each pixel of one picture lies from the same pixel of another, on Y or
// on one of R, G and B, coloured through viridis so that small errors stay visible.
#pragma once

#include "image/RgbPicture.h"

#include <array>
#include <cstdint>
#include <vector>

// What an error map measures: the Y of each pixel's own colour (PixelYUV), or one channel.
enum class ErrorPlane { Y, R, G, B };

struct ErrorMap {
    int32_t Width = 0;
    int32_t Height = 0;
    // |a - b| of each pixel, rows top to bottom.
    std::vector<uint8_t> Errors;
    // The largest of them.
    uint8_t Max = 0;
};

// The absolute errors of two pictures of the same size; an empty map when the sizes differ.
ErrorMap AbsoluteErrors(const RgbPicture& a, const RgbPicture& b, ErrorPlane plane);

// Red, green and blue of viridis at level 0..255: matplotlib's table (CC0), rounded to 8 bits.
using Rgb8 = std::array<uint8_t, 3>;
const std::array<Rgb8, 256>& ViridisTable();

// The colour table's entry for an error: errors stretched so that the map's largest takes the
// last colour, none the first.
uint8_t ErrorLevel(uint8_t error, uint8_t max);
// The map as a picture, each error coloured by ViridisTable at its ErrorLevel.
RgbPicture ErrorColours(const ErrorMap& map);
