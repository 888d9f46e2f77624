// cImage: allocation, copying, clearing, scaling and the error measure.
#include "image/Image.h"

#include "image/NewArray.h"
#include "image/ShiftKernels.h"

#include <algorithm>
#include <cmath>
#include <utility>

void cImage::FreePlanes() {
    Plane0.reset();
    Plane1.reset();
    Plane2.reset();
    // Room is zeroed along with the planes, so the record of capacity never outlives the memory it
    // describes.
    std::fill_n(Room, 3, int64_t(0));
    Owned = 0;
}

// This leaves Owned at 0 and no planes, but copies the format and size; Assign relies on it for
// sources that hold no planes.
void cImage::TakeShapeOf(const cImage& source) {
    FreePlanes();
    Format = source.Format;
    Width = source.Width;
    HalfWidth = HalfOf(Width);
    Height = source.Height;
}

void cImage::Swap(cImage& other) noexcept {
    std::swap(Plane0, other.Plane0);
    std::swap(Plane1, other.Plane1);
    std::swap(Plane2, other.Plane2);
    std::swap(Width, other.Width);
    std::swap(HalfWidth, other.HalfWidth);
    std::swap(Height, other.Height);
    std::swap(Format, other.Format);
    std::swap(Owned, other.Owned);
    // Room travels with the planes, so each image's capacity record stays true to the planes it
    // now holds.
    std::swap(Room, other.Room);
}

cImage::PlaneSet cImage::GrownPlanes(int32_t format) const {
    PlaneSet set;
    const int planes = format == FORMAT_MONOCHROME ? 1 : 3;
    const int64_t second = format == FORMAT_YUV ? ChromaSamples() : PlaneSamples();
    for (int p = 0; p < planes; ++p) {
        const int64_t samples = p == 0 ? PlaneSamples() : second;
        // A plane is reused only when it exists and its recorded room covers the need. For YUV
        // 5x2, plane 0 needs 10 samples and U and V need HalfOf(5)*2 = 6 each.
        if (samples >= 0 && Room[p] >= samples && PlanePointer(p)) continue;
        set.Planes[p] = NewArray<int16_t>(samples);
        // Returning an empty set frees any planes already made, so the image is untouched and
        // Complete stays false.
        if (!set.Planes[p]) return {};
    }
    set.Complete = true;
    return set;
}

void cImage::TakePlanes(PlaneSet& set, int32_t format) {
    std::unique_ptr<int16_t[]>* own[3] = {&Plane0, &Plane1, &Plane2};
    const int64_t second = format == FORMAT_YUV ? ChromaSamples() : PlaneSamples();
    for (int p = 0; p < 3; ++p) {
        if (!set.Planes[p]) continue;
        *own[p] = std::move(set.Planes[p]);
        // Only replaced planes get a new Room; kept planes keep their larger room, and planes the
        // format skips, such as 1 and 2 for monochrome, are left alone.
        Room[p] = p == 0 ? PlaneSamples() : second;
    }
    Format = format;
    Owned = 1;
}

void cImage::AllocateAs(int32_t format, int32_t width, int32_t height) {
    // The shape is set before GrownPlanes because it sizes the planes from Width, HalfWidth and
    // Height.
    Width = width;
    HalfWidth = HalfOf(width);
    Height = height;
    Format = format;
    if (PlaneSet set = GrownPlanes(format); set.Complete) {
        TakePlanes(set, format);
        return;
    }
    // When allocation fails, the new shape stays but the image has no planes and Owned is 0.
    FreePlanes();
}

void cImage::TakeYUV(int32_t width, int32_t height, std::unique_ptr<int16_t[]> (&planes)[3]) {
    // Zeroing Room first means TakePlanes records exactly the sizes of the planes handed in.
    FreePlanes();
    Width = width;
    HalfWidth = HalfOf(width);
    Height = height;
    PlaneSet set;
    for (int p = 0; p < 3; ++p)
        set.Planes[p] = std::move(planes[p]);
    TakePlanes(set, FORMAT_YUV);
}

void cImage::AllocateRGB(int32_t width, int32_t height) {
    AllocateAs(FORMAT_RGB, width, height);
}

void cImage::AllocateYUV(int32_t width, int32_t height) {
    AllocateAs(FORMAT_YUV, width, height);
}

int64_t cImage::PlaneSize(int plane) const {
    switch (Format) {
    case FORMAT_RGB:
        return PlaneSamples();
    case FORMAT_YUV:
        return plane == 0 ? PlaneSamples() : ChromaSamples();
    case FORMAT_MONOCHROME:
        return plane == 0 ? PlaneSamples() : 0;
    default:
        return 0;
    }
}

int cImage::PlaneCount() const {
    if (!Owned) return 0;
    switch (Format) {
    case FORMAT_RGB:
    case FORMAT_YUV:
        return 3;
    case FORMAT_MONOCHROME:
        return 1;
    default:
        return 0;
    }
}

int16_t* cImage::PlanePointer(int plane) const {
    return plane == 0 ? Plane0.get() : plane == 1 ? Plane1.get() : Plane2.get();
}

cImage& cImage::Assign(const cImage& source) {
    if (&source == this) return *this;
    if (source.PlaneCount() == 0) {
        TakeShapeOf(source);
        return *this;
    }
    AllocateAs(source.Format, source.Width, source.Height);
    for (int p = 0; p < PlaneCount(); ++p)
        std::copy_n(source.PlanePointer(p), PlaneSize(p), PlanePointer(p));
    return *this;
}

template <typename Op> static void ForEachPlane(const cImage& image, Op op) {
    for (int p = 0; p < image.PlaneCount(); ++p)
        op(image.PlanePointer(p), image.PlaneSize(p));
}

void cImage::Clear() {
    // Only the samples the format uses are zeroed, not the spare room.
    ForEachPlane(*this, [](int16_t* s, int64_t n) { std::fill_n(s, n, int16_t(0)); });
}

const ShiftKernels& ShiftKernelsFor(cpu::Level level) {
    static constexpr cpu::KernelTables<ShiftKernels> kTables = CPU_KERNEL_TABLES(kShifts);
    return kTables.For(level);
}

namespace {

// The kernels of the level the program uses, chosen on first use.
const ShiftKernels& Shifts() {
    // The reference is bound once, so cpu::Best and the table lookup run only on the first call.
    static const ShiftKernels& kernels = ShiftKernelsFor(cpu::Best());
    return kernels;
}

} // namespace

void cImage::ShiftDown(uint8_t n) {
    // Beyond 16 every 16-bit sample is already 0 or -1; capping keeps the shift defined.
    const int shift = std::min<int>(n, 16);
    // YUV rounds toward zero, the other formats toward minus infinity.
    const auto kernel = Format == FORMAT_YUV ? Shifts().TowardZero : Shifts().TowardMinusInfinity;
    ForEachPlane(*this, [&](int16_t* s, int64_t count) { kernel(s, count, shift); });
}

void cImage::ShiftUp(uint8_t n) {
    const int shift = std::min<int>(n, 16);
    const auto kernel = Shifts().Left;
    ForEachPlane(*this, [&](int16_t* s, int64_t count) { kernel(s, count, shift); });
}

double MeanSquaredError(const cImage& a, const cImage& b) {
    constexpr double kMismatch = 1e20;
    if (b.Format != a.Format || b.Width != a.Width || b.Height != a.Height) return kMismatch;
    const int planes = a.PlaneCount();
    if (planes == 0 || b.PlaneCount() != planes) return kMismatch;

    double sum = 0.0;
    for (int p = 0; p < planes; ++p) {
        const int16_t* x = a.PlanePointer(p);
        const int16_t* y = b.PlanePointer(p);
        for (int64_t i = 0, n = a.PlaneSize(p); i < n; ++i) {
            const int64_t d = int64_t(x[i]) - y[i];
            sum += double(d * d);
        }
    }
    const int64_t n = a.PlaneSamples();
    // For YUV, the two half-width chroma planes count as one full plane: a 4x1 picture sums 4+2+2
    // = 8 differences and divides by 2*4 = 8.
    const int64_t divisor = a.Format == FORMAT_RGB ? 3 * n : a.Format == FORMAT_YUV ? 2 * n : n;
    return sum / double(divisor);
}

double PsnrFromMse(double mse) {
    if (mse == 0.0) return 1000.0;
    // 65025 is 255 squared; for example, an mse of 65.025 gives 10*log10(1000) = 30.
    return 10.0 * std::log10(65025.0 / mse);
}
