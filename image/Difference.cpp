// Difference pictures.
#include "image/Difference.h"

#include "image/ColourConversion.h"

#include <algorithm>
#include <cstdlib>

// ForwardRow is given single-sample pointers and a width of 1, so the three outputs land in
// yuv[0..2] with no neighbour to pair the chroma with.
std::array<int16_t, 3> PixelYUV(int16_t r, int16_t g, int16_t b) {
    // A row of one pixel keeps its chroma whole.
    std::array<int16_t, 3> yuv{};
    ForwardRow(&r, &g, &b, 1, &yuv[0], &yuv[1], &yuv[2]);
    return yuv;
}

namespace {

// The product is taken in 64 bits so that no gain overflows it. With gain 8, a difference of -3
// gives 104 when signed and 24 when absolute, and a difference of 40 gives 320, which clamps to
// 255.
int16_t Shade(int32_t difference, const DifferenceView& view) {
    const int64_t scaled = int64_t(difference) * view.Gain;
    const int64_t level = view.Signed ? 128 + scaled : std::abs(scaled);
    return static_cast<int16_t>(std::clamp<int64_t>(level, 0, 255));
}

} // namespace

void DifferenceImage(const cImage& original, const cImage& result, const DifferenceView& view,
                     cImage& shown) {
    // The image is emptied first, so every early return below leaves no planes.
    shown = cImage();
    if (original.Format != FORMAT_RGB || result.Format != FORMAT_RGB || !original.Owned ||
        !result.Owned || original.Width != result.Width || original.Height != result.Height)
        return;
    shown.AllocateRGB(original.Width, original.Height);
    // A failed allocation leaves `shown` without planes.
    if (!shown.Owned) return;
    const int16_t* a[3] = {original.Plane0.get(), original.Plane1.get(), original.Plane2.get()};
    const int16_t* b[3] = {result.Plane0.get(), result.Plane1.get(), result.Plane2.get()};
    int16_t* out[3] = {shown.Plane0.get(), shown.Plane1.get(), shown.Plane2.get()};
    const int64_t n = original.PlaneSamples();
    for (int64_t i = 0; i < n; ++i) {
        if (view.Planes == DifferencePlanes::RGB) {
            for (int c = 0; c < 3; ++c)
                out[c][i] = Shade(int32_t(b[c][i]) - a[c][i], view);
            continue;
        }
        const auto before = PixelYUV(a[0][i], a[1][i], a[2][i]);
        const auto after = PixelYUV(b[0][i], b[1][i], b[2][i]);
        // Y, U and V are 1, 2 and 3 in the enum, so subtracting 1 indexes the PixelYUV array.
        const auto plane = static_cast<size_t>(view.Planes) - 1;
        const int16_t level = Shade(int32_t(after[plane]) - before[plane], view);
        // The same level goes to R, G and B, so the pixel shows grey.
        for (int c = 0; c < 3; ++c)
            out[c][i] = level;
    }
}
