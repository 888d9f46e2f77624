// cWavelet: the separable multi-level 2-D lifting engine. A filter supplies only the
// forward and inverse lifting of one strided line; the engine walks levels, rows and columns.
#pragma once

#include "image/Image.h"

#include <cstdint>
#include <memory>

class cWavelet {
public:
    // How many times each 1-D call runs its lifting steps; 1 for the object's whole life.
    int32_t Repeats = 1;
    // Scratch bands of the line in hand, the band starting at index 3 (the first three slots
    // and up to three after the band are mirror extensions). Held only during one plane call.
    std::unique_ptr<int16_t[]> LowScratch;
    std::unique_ptr<int16_t[]> HighScratch;

    cWavelet() = default;
    virtual ~cWavelet() = default;
    cWavelet(const cWavelet&) = delete;
    cWavelet& operator=(const cWavelet&) = delete;

    // Forward 1-D transform of length samples at line[0], line[stride], ... in place:
    // the (length + 1) >> 1 low-pass samples first, then the high-pass ones.
    virtual void ForwardLine(int16_t* line, int32_t length, int32_t stride) = 0;
    // Inverse of ForwardLine.
    virtual void InverseLine(int16_t* line, int32_t length, int32_t stride) = 0;

    // Transform every plane of the image in place; nothing happens without planes or levels.
    void ForwardImage(cImage& image, int32_t levels);
    void InverseImage(cImage& image, int32_t levels);
    // Multi-level transform of one row-major plane whose row pitch is its width.
    void ForwardPlane(int16_t* plane, int32_t width, int32_t height, int32_t levels);
    void InversePlane(int16_t* plane, int32_t width, int32_t height, int32_t levels);

protected:
    // Fill the extension slots of both scratch bands from their current samples.
    void ExtendBands(int32_t nL, int32_t nH);
    // Pointers to sample 0 of each band (index 3 of the scratch lines).
    int16_t* Low() { return LowScratch.get() + 3; }
    int16_t* High() { return HighScratch.get() + 3; }
};
