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

    // Obtain both scratch lines for lines of up to max(width, height) samples; false (and
    // both lines empty) when either cannot be obtained. The plane calls do this themselves;
    // a caller that runs single lines brackets them with these two.
    bool ObtainScratch(int32_t width, int32_t height);
    void ReleaseScratch();

  protected:
    // Fill the extension slots of both scratch bands from their current samples.
    void ExtendBands(int32_t nL, int32_t nH);
    // Pointers to sample 0 of each band (index 3 of the scratch lines).
    int16_t* Low() { return LowScratch.get() + 3; }
    int16_t* High() { return HighScratch.get() + 3; }
    // True when the scratch lines hold both bands of a line of that length with their slots;
    // a line call without them leaves its line unchanged.
    bool ScratchFits(int32_t length) const;
    // Plain split: even samples to the low band, odd ones to the high band, an odd last
    // sample to the low band.
    void SplitLine(const int16_t* line, int32_t length, int32_t stride);
    // Plain merge, the reverse of SplitLine.
    void MergeLine(int16_t* line, int32_t length, int32_t stride);

  private:
    // Samples in each scratch line; 0 while none is held.
    int64_t ScratchLength = 0;
};
