// Shared helpers of the codec tests: synthetic pictures, plane comparison, temporary files
// and the bytes of a stream file.
#pragma once

#include "codec/ImageCompression.h"
#include "image/Image.h"
#include "tests/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace codectest {

// An RGB picture with smooth gradients, edges and a little deterministic noise, so that every
// band of the transform carries coefficients of both signs and of many magnitudes.
inline void MakePicture(cImage& picture, int32_t width, int32_t height, uint32_t seed) {
    picture.AllocateRGB(width, height);
    uint32_t state = seed * 2654435761u + 1u;
    auto noise = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<int32_t>(state >> 27); // 0 to 31
    };
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const size_t i = size_t(y) * size_t(width) + size_t(x);
            const bool edge = (x / 7 + y / 5) % 2 == 0;
            const int32_t r = (x * 255) / std::max(1, width - 1);
            const int32_t g = (y * 255) / std::max(1, height - 1);
            const int32_t b = edge ? 200 : 40;
            picture.Plane0[i] =
                static_cast<int16_t>(std::min(255, r / 2 + noise() + (edge ? 60 : 0)));
            picture.Plane1[i] = static_cast<int16_t>(std::min(255, g + noise() / 2));
            picture.Plane2[i] = static_cast<int16_t>(std::min(255, b + noise()));
        }
    }
}

inline std::vector<int16_t> PlaneOf(const cImage& image, int plane) {
    const int16_t* p = image.PlanePointer(plane);
    return std::vector<int16_t>(p, p + image.PlaneSize(plane));
}

// True when both images have the same format, sizes and samples.
inline bool SamePicture(const cImage& a, const cImage& b) {
    if (a.Format != b.Format || a.Width != b.Width || a.Height != b.Height ||
        a.PlaneCount() != b.PlaneCount())
        return false;
    for (int p = 0; p < a.PlaneCount(); ++p)
        if (PlaneOf(a, p) != PlaneOf(b, p)) return false;
    return true;
}

// A file name in this run's own temporary folder, which goes when the run ends.
inline std::string TempFile(const std::string& name) {
    static const TempFolder folder;
    return (folder.Path / name).string();
}

inline std::vector<unsigned char> FileBytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// Words 0 to count - 1 of a stream.
inline std::vector<uint32_t> StreamWords(const cBitStream& stream, int32_t count) {
    return std::vector<uint32_t>(stream.Words.get(), stream.Words.get() + count);
}

// Compress a copy of the picture with the parameters, as the Compress command does.
inline void CompressCopy(cImageCompression& codec, const cImage& picture, CodecParams params) {
    cImage work;
    work.Assign(picture);
    codec.Params = params;
    codec.Allocate(1);
    codec.Compress(work);
}

} // namespace codectest
