// Difference pictures: where and how much a result departs from its original, made visible.
#pragma once

#include "image/Image.h"

#include <array>
#include <cstdint>

// Y, U and V of one RGB pixel by the conversion rule of ConvertToYUV, without the pairing of
// chroma: the colour a single pixel stands for before 4:2:2 averages it with its neighbour.
std::array<int16_t, 3> PixelYUV(int16_t r, int16_t g, int16_t b);

// What a difference picture compares: the three RGB channels at once, or one of the planes
// Y, U and V of each pixel (PixelYUV), shown grey.
enum class DifferencePlanes { RGB, Y, U, V };

struct DifferenceView {
    DifferencePlanes Planes = DifferencePlanes::RGB;
    // Each difference is multiplied by the gain before it is clamped to the 8-bit range.
    int Gain = 8;
    // Absolute: black is no difference. Signed: mid-grey (128) is none, lighter is a result
    // above the original, darker below.
    bool Signed = false;
};

// `shown` becomes an RGB image of the two RGB images' size whose samples (0..255) picture
// result - original as `view` asks. Images of different sizes or formats leave it empty.
void DifferenceImage(const cImage& original, const cImage& result, const DifferenceView& view,
                     cImage& shown);
