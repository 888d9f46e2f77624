// cWavelet: the separable multi-level 2-D lifting engine. A filter supplies only the
// forward and inverse lifting of one strided line; the engine walks levels, rows and columns.
#pragma once

#include "image/Image.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class cWavelet {
  public:
    // Columns lifted together, a block at a time.
    static constexpr int32_t kColumnBlock = 32;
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
    // False when the scratch lines could not be had: the planes from the first one that needed
    // them are left as they were.
    bool ForwardImage(cImage& image, int32_t levels);
    bool InverseImage(cImage& image, int32_t levels);
    // Multi-level transform of one row-major plane whose row pitch is its width; false, and
    // the plane unchanged, when the scratch lines could not be had.
    bool ForwardPlane(int16_t* plane, int32_t width, int32_t height, int32_t levels);
    bool InversePlane(int16_t* plane, int32_t width, int32_t height, int32_t levels);

    // Obtain both scratch lines for lines of up to max(width, height) samples, and the block
    // for columns of up to `height` samples; false (and nothing held) when any cannot be
    // obtained. The plane calls do this themselves; a caller that runs single lines brackets
    // them with these two.
    bool ObtainScratch(int32_t width, int32_t height);
    void ReleaseScratch();

  protected:
    // The two bands of one line in the scratch lines: L holds the nL = (length + 1) >> 1
    // low-pass samples, H the nH = length >> 1 high-pass ones. Three extension slots lie
    // before and after each band.
    struct LineBands {
        int16_t* L;
        int16_t* H;
        int32_t nL;
        int32_t nH;
    };
    // Two samples on their way between a line and its bands: samples 2k and 2k + 1 of the
    // line, or L[k] and H[k].
    struct SamplePair {
        int32_t first;
        int32_t second;
    };
    // A band's scaling that leaves its samples as they are.
    struct Unscaled {
        int32_t operator()(int32_t sample) const { return sample; }
    };
    // The plain split and merge: both samples of a pair pass unchanged.
    struct PlainPair {
        SamplePair operator()(int32_t first, int32_t second) const { return {first, second}; }
    };

    // True when the scratch lines hold both bands of a line of that length with their slots;
    // a line call without them leaves its line unchanged.
    bool ScratchFits(int32_t length) const;
    // The bands of a line of that length; only valid while ScratchFits(length).
    LineBands Bands(int32_t length) { return {Low(), High(), length - (length >> 1), length >> 1}; }
    // Fill the extension slots of both bands from their current samples.
    void ExtendBands(const LineBands& b);

    // Split the interleaved line into the bands pair by pair: pair(line[2k], line[2k + 1])
    // gives L[k] and H[k]; an odd last sample goes to the low band as it is.
    template <class Pair = PlainPair>
    void SplitLine(const LineBands& b, const int16_t* line, int32_t stride, Pair pair = {}) {
        const ptrdiff_t step = stride;
        for (int32_t k = 0; k < b.nH; ++k) {
            const SamplePair p = pair(line[2 * k * step], line[(2 * k + 1) * step]);
            b.L[k] = static_cast<int16_t>(p.first);
            b.H[k] = static_cast<int16_t>(p.second);
        }
        if (b.nL > b.nH) b.L[b.nL - 1] = line[2 * b.nH * step];
    }
    // The reverse of SplitLine: pair(L[k], H[k]) gives line[2k] and line[2k + 1]; an odd last
    // sample comes from the low band as it is.
    template <class Pair = PlainPair>
    void MergeLine(const LineBands& b, int16_t* line, int32_t stride, Pair pair = {}) {
        const ptrdiff_t step = stride;
        for (int32_t k = 0; k < b.nH; ++k) {
            const SamplePair p = pair(b.L[k], b.H[k]);
            line[2 * k * step] = static_cast<int16_t>(p.first);
            line[(2 * k + 1) * step] = static_cast<int16_t>(p.second);
        }
        if (b.nL > b.nH) line[2 * b.nH * step] = b.L[b.nL - 1];
    }
    // Fill the bands from a line laid out as bands, the low-pass samples first; each sample
    // passes through its band's scaling.
    template <class LowScale = Unscaled, class HighScale = Unscaled>
    void ReadBands(const LineBands& b, const int16_t* line, int32_t stride, LowScale low = {},
                   HighScale high = {}) {
        const ptrdiff_t step = stride;
        FromLine(b.L, b.nL, line, step, low);
        FromLine(b.H, b.nH, line + b.nL * step, step, high);
    }
    // The reverse of ReadBands: the low-pass samples first, each through its band's scaling.
    template <class LowScale = Unscaled, class HighScale = Unscaled>
    void WriteBands(const LineBands& b, int16_t* line, int32_t stride, LowScale low = {},
                    HighScale high = {}) {
        const ptrdiff_t step = stride;
        ToLine(line, step, b.L, b.nL, low);
        ToLine(line + b.nL * step, step, b.H, b.nH, high);
    }

    // One lifting step on the low band, L[k] += term(k), and on the high band, H[k] += term(k).
    // Both bands are extended first, so the term may read up to three slots past either end
    // of either band; every sum is wrapped to 16 bits.
    template <class Term> void LiftLow(const LineBands& b, Term term) { Lift(b, b.L, b.nL, term); }
    template <class Term> void LiftHigh(const LineBands& b, Term term) { Lift(b, b.H, b.nH, term); }

    // Every column of the top-left cw x ch region through the forward or the inverse line
    // operation, a block of kColumnBlock columns at a time. A filter may lift the columns its
    // own way, as long as every coefficient comes out the same.
    virtual void ColumnLines(int16_t* plane, ptrdiff_t pitch, int32_t cw, int32_t ch, bool forward);
    // Room for a block of columns of the region in hand: at least kColumnBlock x ch samples.
    int16_t* ColumnBlock() const { return ColumnScratch.get(); }

  private:
    // Samples in each scratch line; 0 while none is held.
    int64_t ScratchLength = 0;
    // A block of columns of the region in hand; held with the scratch lines.
    std::unique_ptr<int16_t[]> ColumnScratch;

    // Pointers to sample 0 of each band (index 3 of the scratch lines).
    int16_t* Low() { return LowScratch.get() + 3; }
    int16_t* High() { return HighScratch.get() + 3; }

    // One band from or to every step-th sample of a line, each through the scaling. Rows
    // (step 1) get a loop of their own so that the compiler can vectorise it.
    template <class Scale>
    static void FromLine(int16_t* band, int32_t n, const int16_t* line, ptrdiff_t step,
                         Scale scale) {
        if (step == 1) {
            for (int32_t k = 0; k < n; ++k)
                band[k] = static_cast<int16_t>(scale(line[k]));
            return;
        }
        for (int32_t k = 0; k < n; ++k)
            band[k] = static_cast<int16_t>(scale(line[k * step]));
    }
    template <class Scale>
    static void ToLine(int16_t* line, ptrdiff_t step, const int16_t* band, int32_t n, Scale scale) {
        if (step == 1) {
            for (int32_t k = 0; k < n; ++k)
                line[k] = static_cast<int16_t>(scale(band[k]));
            return;
        }
        for (int32_t k = 0; k < n; ++k)
            line[k * step] = static_cast<int16_t>(scale(band[k]));
    }

    template <class Term> void Lift(const LineBands& b, int16_t* band, int32_t count, Term term) {
        ExtendBands(b);
        for (int32_t k = 0; k < count; ++k)
            band[k] = static_cast<int16_t>(band[k] + term(k));
    }
};
