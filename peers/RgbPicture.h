// RgbPicture: the picture the peer codecs take and give, 8-bit red, green and blue interleaved.
#pragma once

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
