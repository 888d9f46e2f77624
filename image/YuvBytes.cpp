// cYuvBytes: a YUV picture of 8-bit samples, and its error measure.
#include "image/YuvBytes.h"

#include "image/NewArray.h"

#include <algorithm>
#include <limits>

namespace {

// True for an empty range. Each sample is tested against the limits of T, so a luma of 256 or a
// chroma of -129 makes the picture fail.
template <typename T> bool AllFit(const int16_t* samples, int64_t count) {
    return std::all_of(samples, samples + count, [](int16_t s) {
        return s >= std::numeric_limits<T>::min() && s <= std::numeric_limits<T>::max();
    });
}

// Each sample keeps its value only when it fits T, so callers narrow only after Fits or with rows
// whose samples fit.
template <typename T> void Narrow(const int16_t* from, int64_t count, T* to) {
    std::transform(from, from + count, to, [](int16_t s) { return static_cast<T>(s); });
}

} // namespace

bool cYuvBytes::Fits(const cImage& yuv) {
    // Each plane is read with its own count: PlaneSamples for the luma, ChromaSamples for each of
    // the two chroma planes.
    return yuv.Format == FORMAT_YUV && yuv.PlaneCount() == 3 &&
           AllFit<uint8_t>(yuv.Plane0.get(), yuv.PlaneSamples()) &&
           AllFit<int8_t>(yuv.Plane1.get(), yuv.ChromaSamples()) &&
           AllFit<int8_t>(yuv.Plane2.get(), yuv.ChromaSamples());
}

bool cYuvBytes::Allocate(int32_t width, int32_t height) {
    Width = width;
    HalfWidth = HalfOf(width);
    Height = height;
    // Chroma rows are HalfWidth samples long but there is one for every luma row, since only the
    // width is halved.
    const int64_t chroma = int64_t(HalfWidth) * height;
    Y = NewArray<uint8_t>(int64_t(width) * height);
    U = NewArray<int8_t>(chroma);
    V = NewArray<int8_t>(chroma);
    // If any allocation failed, the others are released too, so Owned turns false and no plane is
    // left half set.
    if (Y && U && V) return true;
    Y.reset();
    U.reset();
    V.reset();
    return false;
}

bool cYuvBytes::Assign(const cImage& yuv) {
    if (!Allocate(yuv.Width, yuv.Height)) return false;
    Narrow(yuv.Plane0.get(), yuv.PlaneSamples(), Y.get());
    Narrow(yuv.Plane1.get(), yuv.ChromaSamples(), U.get());
    Narrow(yuv.Plane2.get(), yuv.ChromaSamples(), V.get());
    return true;
}

bool cYuvBytes::ToImage(cImage& yuv) const {
    yuv.AllocateYUV(Width, Height);
    if (yuv.PlaneCount() != 3) return false;
    std::copy_n(Y.get(), yuv.PlaneSamples(), yuv.Plane0.get());
    std::copy_n(U.get(), yuv.ChromaSamples(), yuv.Plane1.get());
    std::copy_n(V.get(), yuv.ChromaSamples(), yuv.Plane2.get());
    return true;
}

void cYuvBytes::SetRow(int32_t row, const int16_t* y, const int16_t* u, const int16_t* v) {
    // Each plane's row starts at row times that plane's own width, so a row of U or V is HalfWidth
    // samples from its start.
    Narrow(y, Width, Y.get() + int64_t(row) * Width);
    Narrow(u, HalfWidth, U.get() + int64_t(row) * HalfWidth);
    Narrow(v, HalfWidth, V.get() + int64_t(row) * HalfWidth);
}

double MeanSquaredError(const cYuvBytes& a, const cImage& b) {
    constexpr double kMismatch = 1e20;
    if (!a.Owned() || b.Format != FORMAT_YUV || b.PlaneCount() != 3 || b.Width != a.Width ||
        b.Height != a.Height)
        return kMismatch;
    double sum = 0.0;
    // Each difference is squared as a 64-bit integer before it becomes a double, so every term
    // added to sum is exact.
    const auto add = [&sum](const auto* x, const int16_t* y, int64_t count) {
        for (int64_t i = 0; i < count; ++i) {
            const int64_t d = int64_t(x[i]) - y[i];
            sum += double(d * d);
        }
    };
    const int64_t n = b.PlaneSamples(), chroma = b.ChromaSamples();
    add(a.Y.get(), b.Plane0.get(), n);
    add(a.U.get(), b.Plane1.get(), chroma);
    add(a.V.get(), b.Plane2.get(), chroma);
    // With an even width each chroma plane holds n/2 samples, so the three planes hold 2n. A 4 by
    // 2 picture has 8 luma and 4 + 4 chroma samples, and the sum is divided by 16.
    return sum / double(2 * n);
}
