// Conversions between RGB and YUV 4:2:2, and rendering into displayable RGB.
#include "image/ColourConversion.h"

#include "image/ColourKernels.h"
#include "image/Image.h"
#include "image/NewArray.h"

#include <algorithm>
#include <memory>

const ColourKernels& ColourKernelsFor(cpu::Level level) {
    static constexpr cpu::KernelTables<ColourKernels> kTables = CPU_KERNEL_TABLES(kColours);
    return kTables.For(level);
}

namespace {

// The kernels of the level the program uses, chosen on first use.
const ColourKernels& Colours() {
    static const ColourKernels& kernels = ColourKernelsFor(cpu::Best());
    return kernels;
}

int16_t ClampByte(int32_t x) {
    return static_cast<int16_t>(std::clamp(x, 0, 255));
}

} // namespace

void ForwardRow(const int16_t* r, const int16_t* g, const int16_t* b, int32_t width, int16_t* y,
                int16_t* u, int16_t* v) {
    Colours().ForwardRow(r, g, b, width, y, u, v);
}

void ForwardPixelRow(const uint8_t* pixels, int32_t width, int16_t* r, int16_t* g, int16_t* b,
                     int16_t* y, int16_t* u, int16_t* v) {
    for (int32_t i = 0; i < width; ++i) {
        r[i] = pixels[3 * i];
        g[i] = pixels[3 * i + 1];
        b[i] = pixels[3 * i + 2];
    }
    ForwardRow(r, g, b, width, y, u, v);
}

void InverseRow(const int16_t* y, const int16_t* u, const int16_t* v, int32_t width, int16_t* r,
                int16_t* g, int16_t* b) {
    Colours().InverseRow(y, u, v, width, r, g, b);
}

// Rows of the three planes, copied one row at a time so that a conversion can write its result
// over the planes it reads.
struct RowCopy {
    std::unique_ptr<int16_t[]> Rows;
    int16_t* Row[3] = {nullptr, nullptr, nullptr};

    explicit RowCopy(int32_t width) : Rows(NewArray<int16_t>(3 * int64_t(width))) {
        for (int p = 0; p < 3 && Rows; ++p)
            Row[p] = Rows.get() + p * int64_t(width);
    }
    // Row `row` of each of the image's planes, `lengths` samples of each.
    void Take(const cImage& image, int32_t row, const int32_t (&lengths)[3]) {
        for (int p = 0; p < 3; ++p)
            std::copy_n(image.PlanePointer(p) + int64_t(row) * lengths[p], lengths[p], Row[p]);
    }
};

void cImage::ConvertToYUV() {
    if (!Owned || (Format != FORMAT_RGB && Format != FORMAT_MONOCHROME)) return;
    PlaneSet set = GrownPlanes(FORMAT_YUV);
    if (!set.Complete) return;
    const int32_t w = Width, hw = HalfWidth;
    if (Format == FORMAT_MONOCHROME) {
        // The samples stay as they are as Y, with zero chroma.
        TakePlanes(set, FORMAT_YUV);
        std::fill_n(Plane1.get(), ChromaSamples(), int16_t(0));
        std::fill_n(Plane2.get(), ChromaSamples(), int16_t(0));
        return;
    }
    RowCopy rgb(w);
    if (!rgb.Rows) return;
    // Top down: row r of each result ends before row r + 1 of its plane begins.
    for (int32_t row = 0; row < Height; ++row) {
        rgb.Take(*this, row, {w, w, w});
        const int64_t at = int64_t(row) * w, c = int64_t(row) * hw;
        ForwardRow(rgb.Row[0], rgb.Row[1], rgb.Row[2], w, set.Target(*this, 0) + at,
                   set.Target(*this, 1) + c, set.Target(*this, 2) + c);
    }
    TakePlanes(set, FORMAT_YUV);
}

void cImage::RenderRGB() {
    if (!Owned || (Format != FORMAT_YUV && Format != FORMAT_MONOCHROME)) return;
    PlaneSet set = GrownPlanes(FORMAT_RGB);
    if (!set.Complete) return;
    const int32_t w = Width, hw = HalfWidth;
    int16_t* r = set.Target(*this, 0);
    int16_t* g = set.Target(*this, 1);
    int16_t* b = set.Target(*this, 2);
    if (Format == FORMAT_MONOCHROME) {
        const int16_t* grey = Plane0.get();
        for (int64_t i = 0, n = PlaneSamples(); i < n; ++i)
            r[i] = g[i] = b[i] = ClampByte(int32_t(grey[i]) + 128);
        TakePlanes(set, FORMAT_RGB);
        return;
    }
    RowCopy yuv(w);
    if (!yuv.Rows) return;
    // Bottom up: row r of each result starts after every earlier row of the Y, U or V plane.
    for (int32_t row = Height - 1; row >= 0; --row) {
        yuv.Take(*this, row, {w, hw, hw});
        const int64_t at = int64_t(row) * w;
        InverseRow(yuv.Row[0], yuv.Row[1], yuv.Row[2], w, r + at, g + at, b + at);
    }
    TakePlanes(set, FORMAT_RGB);
}

cImage& cImage::AssignConverted(const cImage& source) {
    if (&source == this) return *this;
    if (source.Format == FORMAT_MONOCHROME) return Assign(source);
    if (!source.Owned || (source.Format != FORMAT_RGB && source.Format != FORMAT_YUV)) {
        TakeShapeOf(source);
        return *this;
    }
    const bool toYuv = source.Format == FORMAT_RGB;
    AllocateAs(toYuv ? FORMAT_YUV : FORMAT_RGB, source.Width, source.Height);
    if (!Owned) return *this;
    const int32_t w = Width, hw = HalfWidth;
    for (int32_t row = 0; row < Height; ++row) {
        const int64_t at = int64_t(row) * w, c = int64_t(row) * hw;
        const int16_t* s0 = source.Plane0.get();
        if (toYuv)
            ForwardRow(s0 + at, source.Plane1.get() + at, source.Plane2.get() + at, w,
                       Plane0.get() + at, Plane1.get() + c, Plane2.get() + c);
        else
            InverseRow(s0 + at, source.Plane1.get() + c, source.Plane2.get() + c, w,
                       Plane0.get() + at, Plane1.get() + at, Plane2.get() + at);
    }
    return *this;
}
