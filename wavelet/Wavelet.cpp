// The engine around the filters: scratch lines, band extension, the level walk of one plane
// and the dispatch over the planes of an image.
#include "wavelet/Wavelet.h"

#include "image/NewArray.h"

#include <algorithm>
#include <cstddef>

namespace {

// Slots before and after a band that ExtendBands fills.
constexpr int32_t kSlotsEachSide = 3;
// Distance between the lines of a block of columns: at least a column's length, and never a
// multiple of 4 KiB, whose lines would all fall into the same few cache sets as the block is
// filled a row at a time.
int32_t BlockLineStride(int32_t length) {
    return (length | 63) + 9;
}
// Samples of a scratch line beyond the largest band: the three slots before it and the three
// after it, with room to spare.
constexpr int64_t kScratchSpare = 12;

// Whole-sample reflection about the first and last sample, repeated until the index lies
// inside the band; its period is 2 (n - 1). Needs n >= 2.
int32_t Reflect(int32_t i, int32_t n) {
    const int32_t period = 2 * (n - 1);
    int32_t m = i % period;
    if (m < 0) m += period;
    return m <= n - 1 ? m : period - m;
}

// Fill b[-3..-1] and b[n..n + 2] of one band, mirrored on its own. Every slot follows one
// rule: whole-sample reflection repeated until the index falls inside the band. So a band of
// 2 has b[3] = b[1], a band of 1 repeats its sample into every slot, and an empty band has
// only zeros around it (nothing to reflect).
void MirrorBand(int16_t* b, int32_t n) {
    if (n >= 4) {
        b[-1] = b[1];
        b[-2] = b[2];
        b[-3] = b[3];
        b[n] = b[n - 2];
        b[n + 1] = b[n - 3];
        b[n + 2] = b[n - 4];
        return;
    }
    for (int32_t s = 1; s <= kSlotsEachSide; ++s) {
        const int32_t after = n - 1 + s;
        if (n <= 0) {
            b[-s] = 0;
            b[s - 1] = 0;
        } else if (n == 1) {
            b[-s] = b[0];
            b[after] = b[0];
        } else {
            b[-s] = b[Reflect(-s, n)];
            b[after] = b[Reflect(after, n)];
        }
    }
}

// Region size after `level` forward levels; it reaches 1 after at most 31 halvings of a
// positive 32-bit size and stays there.
int32_t RegionSize(int32_t size, int32_t level) {
    const int32_t halvings = std::min(level, 31);
    for (int32_t i = 0; i < halvings; ++i)
        size = HalfOf(size);
    return size;
}

// True when the plane has samples and levels to transform.
bool HasWork(const int16_t* plane, int32_t width, int32_t height, int32_t levels) {
    return levels >= 1 && plane && width >= 1 && height >= 1;
}

// Samples in a row of plane p: the chroma planes of YUV are half as wide.
int32_t PlaneWidth(const cImage& image, int p) {
    return image.Format == FORMAT_YUV && p > 0 ? image.HalfWidth : image.Width;
}

} // namespace

bool cWavelet::ObtainScratch(int32_t width, int32_t height) {
    ReleaseScratch();
    const int64_t length = int64_t(HalfOf(std::max(width, height))) + kScratchSpare;
    if (length < kScratchSpare) return false;
    // Zeroed so that no result could ever depend on what a previous owner left behind.
    LowScratch = NewArray<int16_t>(length, ArrayInit::Zeroed);
    HighScratch = NewArray<int16_t>(length, ArrayInit::Zeroed);
    ColumnScratch = NewArray<int16_t>(int64_t(kColumnBlock) * BlockLineStride(std::max(height, 1)));
    if (!LowScratch || !HighScratch || !ColumnScratch) {
        ReleaseScratch();
        return false;
    }
    ScratchLength = length;
    return true;
}

void cWavelet::ReleaseScratch() {
    LowScratch.reset();
    HighScratch.reset();
    ColumnScratch.reset();
    ScratchLength = 0;
}

bool cWavelet::ScratchFits(int32_t length) const {
    return length > 0 && LowScratch && HighScratch &&
           int64_t(HalfOf(length)) + 2 * kSlotsEachSide <= ScratchLength;
}

void cWavelet::ExtendBands(const LineBands& b) {
    MirrorBand(b.L, b.nL);
    MirrorBand(b.H, b.nH);
}

void cWavelet::ColumnLines(int16_t* plane, ptrdiff_t pitch, int32_t cw, int32_t ch, bool forward) {
    // The block's columns are gathered as contiguous lines, so that the plane is walked a row
    // (64 bytes of it) at a time rather than down one strided column at a time.
    int16_t* block = ColumnScratch.get();
    const int32_t stride = BlockLineStride(ch);
    for (int32_t c0 = 0; c0 < cw; c0 += kColumnBlock) {
        const int32_t n = std::min(kColumnBlock, cw - c0);
        for (int32_t r = 0; r < ch; ++r) {
            const int16_t* row = plane + r * pitch + c0;
            for (int32_t k = 0; k < n; ++k)
                block[k * stride + r] = row[k];
        }
        for (int32_t k = 0; k < n; ++k) {
            if (forward)
                ForwardLine(block + k * stride, ch, 1);
            else
                InverseLine(block + k * stride, ch, 1);
        }
        for (int32_t r = 0; r < ch; ++r) {
            int16_t* row = plane + r * pitch + c0;
            for (int32_t k = 0; k < n; ++k)
                row[k] = block[k * stride + r];
        }
    }
}

bool cWavelet::ForwardPlane(int16_t* plane, int32_t width, int32_t height, int32_t levels) {
    if (!HasWork(plane, width, height, levels)) return true;
    if (!ObtainScratch(width, height)) return false;
    const ptrdiff_t pitch = width;
    int32_t cw = width;
    int32_t ch = height;
    for (int32_t level = 0; level < levels; ++level) {
        for (int32_t r = 0; r < ch; ++r)
            ForwardLine(plane + r * pitch, cw, 1);
        ColumnLines(plane, pitch, cw, ch, true);
        cw = HalfOf(cw);
        ch = HalfOf(ch);
    }
    ReleaseScratch();
    return true;
}

bool cWavelet::InversePlane(int16_t* plane, int32_t width, int32_t height, int32_t levels) {
    if (!HasWork(plane, width, height, levels)) return true;
    if (!ObtainScratch(width, height)) return false;
    const ptrdiff_t pitch = width;
    // Undo the levels smallest region first, each columns then rows (the mirror of forward).
    for (int32_t i = 0; i < levels; ++i) {
        const int32_t forwardLevel = levels - 1 - i;
        const int32_t cw = RegionSize(width, forwardLevel);
        const int32_t ch = RegionSize(height, forwardLevel);
        ColumnLines(plane, pitch, cw, ch, false);
        for (int32_t r = 0; r < ch; ++r)
            InverseLine(plane + r * pitch, cw, 1);
    }
    ReleaseScratch();
    return true;
}

bool cWavelet::ForwardImage(cImage& image, int32_t levels) {
    for (int p = 0; p < image.PlaneCount(); ++p)
        if (!ForwardPlane(image.PlanePointer(p), PlaneWidth(image, p), image.Height, levels))
            return false;
    return true;
}

bool cWavelet::InverseImage(cImage& image, int32_t levels) {
    for (int p = 0; p < image.PlaneCount(); ++p)
        if (!InversePlane(image.PlanePointer(p), PlaneWidth(image, p), image.Height, levels))
            return false;
    return true;
}
