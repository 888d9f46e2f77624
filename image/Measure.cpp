// The measures of a decoded picture, taken a row at a time: no second form of either picture
// is held, whatever its size.
#include "image/Measure.h"

#include "image/ColourConversion.h"
#include "image/MeasureKernels.h"
#include "image/Ssim.h"

#include <algorithm>
#include <array>

const MeasureKernels& MeasureKernelsFor(cpu::Level level) {
    static constexpr cpu::KernelTables<MeasureKernels> kTables = CPU_KERNEL_TABLES(kMeasure);
    return kTables.For(level);
}

namespace {

// One row of a picture in both forms: R, G and B, then Y, U and V, which are the image's own
// rows when the row comes from a YUV image.
class cRows {
  public:
    cRows(int32_t width, int32_t halfWidth)
        : Width(width), HalfWidth(halfWidth), Storage(4 * size_t(width) + 2 * size_t(halfWidth)) {
        R = Storage.data();
        G = R + width;
        B = G + width;
        OwnY = B + width;
        OwnU = OwnY + width;
        OwnV = OwnU + halfWidth;
    }

    // From a row of interleaved 8-bit pixels, converted to YUV as ConvertToYUV converts.
    void FromRgb(const uint8_t* pixels) {
        ForwardPixelRow(pixels, Width, R, G, B, OwnY, OwnU, OwnV);
        Y = OwnY;
        U = OwnU;
        V = OwnV;
    }
    // From row `row` of a YUV image, rendered as RenderRGB renders.
    void FromYuv(const cImage& yuv, int32_t row) {
        Y = yuv.Plane0.get() + int64_t(row) * Width;
        U = yuv.Plane1.get() + int64_t(row) * HalfWidth;
        V = yuv.Plane2.get() + int64_t(row) * HalfWidth;
        InverseRow(Y, U, V, Width, R, G, B);
    }

    const int32_t Width;
    const int32_t HalfWidth;
    int16_t* R;
    int16_t* G;
    int16_t* B;
    const int16_t* Y = nullptr;
    const int16_t* U = nullptr;
    const int16_t* V = nullptr;

  private:
    std::vector<int16_t> Storage;
    int16_t* OwnY;
    int16_t* OwnU;
    int16_t* OwnV;
};

// The kernels of the level the program uses, chosen on first use.
const MeasureKernels& Kernels() {
    static const MeasureKernels& kernels = MeasureKernelsFor(cpu::Best());
    return kernels;
}

int64_t SquaredDifference(const int16_t* a, const int16_t* b, int32_t count) {
    return Kernels().SquaredDifference(a, b, count);
}

// The sums and windows that a measure gathers, row after row.
class cMeasuring {
  public:
    cMeasuring(int32_t width, int32_t height)
        : Width(width),
          Height(height), Ssim{cSsim(width, height), cSsim(width, height), cSsim(width, height)},
          MsSsim(width, height) {
        if (!MsSsim.Defined()) LumaAlone.emplace(width, height);
    }

    void Add(const cRows& reference, const cRows& decoded) {
        Luma += SquaredDifference(reference.Y, decoded.Y, Width);
        Chroma += SquaredDifference(reference.U, decoded.U, reference.HalfWidth) +
                  SquaredDifference(reference.V, decoded.V, reference.HalfWidth);
        const std::array<std::pair<const int16_t*, const int16_t*>, 4> planes = {{
            {reference.R, decoded.R},
            {reference.G, decoded.G},
            {reference.B, decoded.B},
            {reference.Y, decoded.Y},
        }};
        for (size_t p = 0; p < planes.size(); ++p) {
            const auto [a, b] = planes[p];
            if (p < 3) {
                Rgb += SquaredDifference(a, b, Width);
                Ssim[p].AddRow(a, b);
            } else if (LumaAlone) {
                LumaAlone->AddRow(a, b);
            } else {
                MsSsim.AddRow(a, b);
            }
        }
    }

    Measure Result() const {
        const double n = double(Width) * double(Height);
        Measure measure;
        measure.MseYuv = double(Luma + Chroma) / (2.0 * n);
        measure.PsnrYuv = PsnrFromMse(measure.MseYuv);
        measure.MseRgb = double(Rgb) / (3.0 * n);
        measure.PsnrRgb = PsnrFromMse(measure.MseRgb);
        measure.MseY = double(Luma) / n;
        measure.PsnrY = PsnrFromMse(measure.MseY);
        if (Ssim[0].Defined())
            measure.SsimRgb = (*Ssim[0].Mean() + *Ssim[1].Mean() + *Ssim[2].Mean()) / 3.0;
        if (LumaAlone) {
            measure.SsimY = LumaAlone->Mean();
        } else {
            measure.SsimY = MsSsim.Ssim();
            measure.MsSsimY = MsSsim.Value();
        }
        return measure;
    }

  private:
    const int32_t Width;
    const int32_t Height;
    // Whole numbers far below 2^53 over any picture: the same sums however they are taken.
    int64_t Luma = 0;
    int64_t Chroma = 0;
    int64_t Rgb = 0;
    // R, G and B; Y through the first scale of its MS-SSIM, or alone when the picture is too
    // small for five scales.
    cSsim Ssim[3];
    cMsSsim MsSsim;
    std::optional<cSsim> LumaAlone;
};

int32_t HalfWidthOf(int32_t width) {
    return (width + 1) / 2;
}

const uint8_t* RowOf(const RgbPicture& picture, int32_t row) {
    return picture.Pixels.data() + picture.Pitch() * size_t(row);
}

} // namespace

std::optional<Measure> MeasurePicture(const RgbPicture& reference, const cImage& decoded) {
    const int32_t w = reference.Width, h = reference.Height;
    if (w <= 0 || h <= 0 || decoded.Format != FORMAT_YUV || decoded.PlaneCount() != 3 ||
        decoded.Width != w || decoded.Height != h || decoded.HalfWidth != HalfWidthOf(w))
        return std::nullopt;
    cRows original(w, decoded.HalfWidth), result(w, decoded.HalfWidth);
    cMeasuring measuring(w, h);
    for (int32_t row = 0; row < h; ++row) {
        original.FromRgb(RowOf(reference, row));
        result.FromYuv(decoded, row);
        measuring.Add(original, result);
    }
    return measuring.Result();
}

std::optional<Measure> MeasurePicture(const RgbPicture& reference, const RgbPicture& decoded) {
    const int32_t w = reference.Width, h = reference.Height;
    if (w <= 0 || h <= 0 || decoded.Width != w || decoded.Height != h) return std::nullopt;
    cRows original(w, HalfWidthOf(w)), result(w, HalfWidthOf(w));
    cMeasuring measuring(w, h);
    for (int32_t row = 0; row < h; ++row) {
        original.FromRgb(RowOf(reference, row));
        result.FromRgb(RowOf(decoded, row));
        measuring.Add(original, result);
    }
    return measuring.Result();
}

std::vector<float> SsimMapY(const RgbPicture& reference, const RgbPicture& result) {
    const int32_t w = reference.Width, h = reference.Height;
    if (result.Width != w || result.Height != h) return {};
    cSsim ssim(w, h, true);
    if (!ssim.Defined()) return {};
    cRows a(w, HalfWidthOf(w)), b(w, HalfWidthOf(w));
    for (int32_t row = 0; row < h; ++row) {
        a.FromRgb(RowOf(reference, row));
        b.FromRgb(RowOf(result, row));
        ssim.AddRow(a.Y, b.Y);
    }
    // The map covers the positions of whole windows; the border repeats its edge.
    const std::vector<float>& map = ssim.Map();
    const int32_t mw = ssim.MapWidth(), mh = ssim.MapHeight(), border = kSsimWindow / 2;
    std::vector<float> shown(size_t(w) * size_t(h));
    for (int32_t row = 0; row < h; ++row) {
        const int32_t my = std::clamp(row - border, 0, mh - 1);
        for (int32_t i = 0; i < w; ++i)
            shown[size_t(row) * size_t(w) + size_t(i)] =
                map[size_t(my) * size_t(mw) + size_t(std::clamp(i - border, 0, mw - 1))];
    }
    return shown;
}
