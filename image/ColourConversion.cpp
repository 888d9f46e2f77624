// Conversions between RGB and YUV 4:2:2, and rendering into displayable RGB.
#include "image/ColourConversion.h"

#include "image/Image.h"

#include <algorithm>

void ForwardRow(const int16_t* r, const int16_t* g, const int16_t* b, int32_t width, int16_t* y,
                int16_t* u, int16_t* v) {
    // Samples are taken as unsigned 16-bit values; each division truncates toward zero.
    auto luma = [](int32_t R, int32_t G, int32_t B) {
        return (289 * R + 577 * G + 134 * B) / 1000;
    };
    auto blue = [](int32_t R, int32_t G, int32_t B) {
        return (500 * B - 168 * R - 332 * G) / 1000;
    };
    auto red = [](int32_t R, int32_t G, int32_t B) { return (500 * R - 419 * G - 81 * B) / 1000; };
    const int32_t pairs = width >> 1;
    for (int32_t j = 0; j < pairs; ++j) {
        int16_t us[2], vs[2];
        for (int32_t k = 0; k < 2; ++k) {
            const int32_t i = 2 * j + k;
            const int32_t R = uint16_t(r[i]), G = uint16_t(g[i]), B = uint16_t(b[i]);
            y[i] = static_cast<int16_t>(luma(R, G, B));
            us[k] = static_cast<int16_t>(blue(R, G, B));
            vs[k] = static_cast<int16_t>(red(R, G, B));
        }
        // The pair's chroma is the floor of the half of its 16-bit sum.
        u[j] = static_cast<int16_t>(static_cast<int16_t>(us[0] + us[1]) >> 1);
        v[j] = static_cast<int16_t>(static_cast<int16_t>(vs[0] + vs[1]) >> 1);
    }
    if (width & 1) {
        const int32_t i = width - 1;
        const int32_t R = uint16_t(r[i]), G = uint16_t(g[i]), B = uint16_t(b[i]);
        y[i] = static_cast<int16_t>(luma(R, G, B));
        u[pairs] = static_cast<int16_t>(blue(R, G, B));
        v[pairs] = static_cast<int16_t>(red(R, G, B));
    }
}

static int16_t ClampByte(int32_t x) {
    return static_cast<int16_t>(std::clamp(x, 0, 255));
}

void InverseRow(const int16_t* y, const int16_t* u, const int16_t* v, int32_t width, int16_t* r,
                int16_t* g, int16_t* b) {
    // Double-precision constants, products and sums in 80-bit extended precision: the last
    // bit of the product decides cases such as Y 100, U -33, V -65 giving G 157, not 158.
    constexpr long double kRV = 1.4075, kGU = 0.3455, kGV = 0.7169, kBU = 1.779;
    auto pixel = [&](int32_t i, int32_t cu, int32_t cv) {
        const long double Y = y[i];
        r[i] = ClampByte(static_cast<int32_t>(Y + kRV * cv));
        g[i] = ClampByte(static_cast<int32_t>(Y - kGU * cu - kGV * cv));
        b[i] = ClampByte(static_cast<int32_t>(Y + kBU * cu));
    };
    // The last one or two pixels take the row's last chroma sample without interpolation.
    const int32_t last = (width & 1) ? width - 1 : width - 2;
    for (int32_t j = 0; 2 * j < last; ++j) {
        pixel(2 * j, u[j], v[j]);
        pixel(2 * j + 1, (int32_t(u[j]) + u[j + 1]) >> 1, (int32_t(v[j]) + v[j + 1]) >> 1);
    }
    const int32_t half = HalfOf(width);
    for (int32_t i = std::max(last, 0); i < width; ++i)
        pixel(i, u[half - 1], v[half - 1]);
}

// Fill three planes of an RGB image of the source's size from a YUV or monochrome source.
static void Render(const cImage& source, int16_t* r, int16_t* g, int16_t* b) {
    const int32_t w = source.Width, hw = source.HalfWidth;
    for (int32_t row = 0; row < source.Height; ++row) {
        const int64_t at = int64_t(row) * w;
        if (source.Format == FORMAT_YUV) {
            const int64_t c = int64_t(row) * hw;
            InverseRow(source.Plane0.get() + at, source.Plane1.get() + c, source.Plane2.get() + c,
                       w, r + at, g + at, b + at);
            continue;
        }
        const int16_t* grey = source.Plane0.get();
        for (int64_t i = at; i < at + w; ++i)
            r[i] = g[i] = b[i] = ClampByte(int32_t(grey[i]) + 128);
    }
}

static void Forward(const cImage& source, int16_t* y, int16_t* u, int16_t* v) {
    const int32_t w = source.Width, hw = source.HalfWidth;
    for (int32_t row = 0; row < source.Height; ++row) {
        const int64_t at = int64_t(row) * w, c = int64_t(row) * hw;
        ForwardRow(source.Plane0.get() + at, source.Plane1.get() + at, source.Plane2.get() + at, w,
                   y + at, u + c, v + c);
    }
}

void cImage::ConvertToYUV() {
    if (!Owned || (Format != FORMAT_RGB && Format != FORMAT_MONOCHROME)) return;
    PlaneSet set = NewPlanes(FORMAT_YUV);
    if (!set.Complete) return;
    int16_t* y = set.Planes[0].get();
    int16_t* u = set.Planes[1].get();
    int16_t* v = set.Planes[2].get();
    if (Format == FORMAT_RGB) {
        Forward(*this, y, u, v);
    } else {
        // The samples become Y as they are, with zero chroma.
        std::copy_n(Plane0.get(), PlaneSamples(), y);
        std::fill_n(u, ChromaSamples(), int16_t(0));
        std::fill_n(v, ChromaSamples(), int16_t(0));
    }
    TakePlanes(set, FORMAT_YUV);
}

void cImage::RenderRGB() {
    if (!Owned || (Format != FORMAT_YUV && Format != FORMAT_MONOCHROME)) return;
    PlaneSet set = NewPlanes(FORMAT_RGB);
    if (!set.Complete) return;
    Render(*this, set.Planes[0].get(), set.Planes[1].get(), set.Planes[2].get());
    TakePlanes(set, FORMAT_RGB);
}

cImage& cImage::AssignConverted(const cImage& source) {
    if (&source == this) return *this;
    if (source.Format == FORMAT_MONOCHROME) return Assign(source);
    FreePlanes();
    Format = source.Format;
    Width = source.Width;
    HalfWidth = HalfOf(Width);
    Height = source.Height;
    if (!source.Owned || (Format != FORMAT_RGB && Format != FORMAT_YUV)) return *this;

    const bool toYuv = Format == FORMAT_RGB;
    const int32_t format = toYuv ? FORMAT_YUV : FORMAT_RGB;
    PlaneSet set = NewPlanes(format);
    if (!set.Complete) return *this;
    int16_t* p0 = set.Planes[0].get();
    int16_t* p1 = set.Planes[1].get();
    int16_t* p2 = set.Planes[2].get();
    if (toYuv)
        Forward(source, p0, p1, p2);
    else
        Render(source, p0, p1, p2);
    TakePlanes(set, format);
    return *this;
}
