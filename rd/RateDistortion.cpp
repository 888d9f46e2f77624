// The rate-distortion sweep: our stream coded once and decoded at every cut by one prefix
// decoder, the peers coded and decoded at each of their points.
#include "rd/RateDistortion.h"

#include "codec/ImageCompression.h"
#include "codec/PrefixDecoder.h"
#include "image/ColourConversion.h"
#include "peers/Jpeg.h"
#include "peers/Jpeg2000.h"
#include "peers/RgbPicture.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// Mean of the squared differences of plane 0 alone.
double PlaneZeroMse(const cImage& a, const cImage& b) {
    double sum = 0.0;
    const int64_t n = a.PlaneSamples();
    const int16_t* x = a.Plane0.get();
    const int16_t* y = b.Plane0.get();
    for (int64_t i = 0; i < n; ++i) {
        const int64_t d = int64_t(x[i]) - y[i];
        sum += double(d * d);
    }
    return n > 0 ? sum / double(n) : 0.0;
}

std::string Number(double value, int decimals) {
    char text[64];
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return std::string(text, result.ptr);
}

std::string Shortest(double value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

} // namespace

const char* CoderName(Coder coder) {
    static const char* const names[] = {"wavelet", "jpeg", "jpeg2000"};
    return names[static_cast<int32_t>(coder)];
}

const char* CoderTitle(Coder coder) {
    static const char* const titles[] = {"Wavelet", "JPEG", "JPEG 2000"};
    return titles[static_cast<int32_t>(coder)];
}

cRdReference::cRdReference(const cImage& rgb) {
    Rgb.Assign(rgb);
    Yuv.AssignConverted(rgb);
}

RdMeasure cRdReference::MeasureYuv(const cImage& decoded) {
    RdMeasure measure;
    MeasureAgainstYuv(measure, decoded);
    // Rendered as RenderRGB renders, row by row, into planes kept from one picture to the next.
    if (Converted.Format != FORMAT_RGB || Converted.Owned == 0 || Converted.Width != Rgb.Width ||
        Converted.Height != Rgb.Height)
        Converted.AllocateRGB(Rgb.Width, Rgb.Height);
    // Without memory for it the planes are missing, and the measure says the pictures differ.
    if (Converted.Owned == 1)
        for (int32_t row = 0; row < decoded.Height; ++row) {
            const int64_t at = int64_t(row) * decoded.Width;
            const int64_t c = int64_t(row) * decoded.HalfWidth;
            InverseRow(decoded.Plane0.get() + at, decoded.Plane1.get() + c,
                       decoded.Plane2.get() + c, decoded.Width, Converted.Plane0.get() + at,
                       Converted.Plane1.get() + at, Converted.Plane2.get() + at);
        }
    MeasureAgainstRgb(measure, Converted);
    return measure;
}

RdMeasure cRdReference::MeasureRgb(const cImage& decoded) {
    RdMeasure measure;
    Converted.AssignConverted(decoded);
    MeasureAgainstYuv(measure, Converted);
    MeasureAgainstRgb(measure, decoded);
    return measure;
}

void cRdReference::MeasureAgainstYuv(RdMeasure& measure, const cImage& yuv) const {
    measure.MseYuv = MeanSquaredError(Yuv, yuv);
    measure.PsnrYuv = PsnrFromMse(measure.MseYuv);
    measure.PsnrY = PsnrFromMse(PlaneZeroMse(Yuv, yuv));
}

void cRdReference::MeasureAgainstRgb(RdMeasure& measure, const cImage& rgb) const {
    measure.MseRgb = MeanSquaredError(Rgb, rgb);
    measure.PsnrRgb = PsnrFromMse(measure.MseRgb);
}

std::vector<int32_t> SweepCuts(int32_t from, int32_t to, int32_t points) {
    from = std::max(from, static_cast<int32_t>(kMinBudgetWords));
    to = std::max(to, from);
    std::vector<int32_t> cuts;
    const double span = std::log(double(to) / double(from));
    for (int32_t i = 0; i < points; ++i) {
        const double t = points == 1 ? 1.0 : double(i) / double(points - 1);
        const auto cut = static_cast<int32_t>(std::lround(double(from) * std::exp(span * t)));
        const int32_t clamped = std::clamp(cut, from, to);
        if (cuts.empty() || clamped > cuts.back()) cuts.push_back(clamped);
    }
    return cuts;
}

std::vector<int32_t> SweepQualities(int32_t points) {
    std::vector<int32_t> qualities;
    for (int32_t i = 0; i < points; ++i) {
        const double t = points == 1 ? 1.0 : double(i) / double(points - 1);
        const auto quality = static_cast<int32_t>(std::lround(1.0 + 99.0 * t));
        if (qualities.empty() || quality > qualities.back()) qualities.push_back(quality);
    }
    return qualities;
}

RdSweep SweepRateDistortion(const cImage& rgb, const RdOptions& options,
                            const RdProgress& progress) {
    RdSweep sweep;
    CodecParams params;
    params.Color = options.Color ? 1 : 0;
    params.Bpp = static_cast<float>(options.ToBpp);
    if (!std::isfinite(options.ToBpp) || !std::isfinite(options.FromBpp) || params.Bpp <= 0.0f) {
        sweep.Error = "The targets of a sweep must be positive numbers.";
        return sweep;
    }
    if (options.FromBpp > options.ToBpp) {
        sweep.Error = "The sweep's lowest target is above its highest.";
        return sweep;
    }
    if (options.Points < 1) {
        sweep.Error = "A sweep takes at least one point.";
        return sweep;
    }
    sweep.Error = CheckCompressInput(params, rgb.Width, rgb.Height);
    if (!sweep.Error.empty()) return sweep;
    cRdReference reference(rgb);
    if (!reference.Owned()) {
        sweep.Error = "There is not enough memory to measure the picture.";
        return sweep;
    }

    cImageCompression codec;
    codec.Params = params;
    cImage work;
    work.Assign(rgb);
    codec.Compress(work);
    if (!codec.CompressError.empty()) {
        sweep.Error = codec.CompressError;
        return sweep;
    }
    const int32_t length = codec.FileLength();
    sweep.Stream.assign(codec.Words.get(), codec.Words.get() + length);

    int32_t from = static_cast<int32_t>(kMinBudgetWords);
    if (options.FromBpp > 0.0) {
        CodecParams lowest = params;
        lowest.Bpp = static_cast<float>(options.FromBpp);
        from = static_cast<int32_t>(std::clamp(BudgetWords(lowest, rgb.Width, rgb.Height),
                                               kMinBudgetWords, int64_t(length)));
    }
    const std::vector<int32_t> cuts = SweepCuts(from, length, options.Points);
    const std::vector<int32_t> qualities =
        options.Jpeg ? SweepQualities(options.Points) : std::vector<int32_t>{};
    const auto total = static_cast<int32_t>(cuts.size() + qualities.size() +
                                            (options.Jpeg2000 ? cuts.size() : 0));
    int32_t done = 0;
    const auto advance = [&] {
        sweep.Cancelled = progress && !progress(++done, total);
        return !sweep.Cancelled;
    };
    const double pixels = double(reference.Pixels());
    const auto point = [&](Coder who, double setting, int64_t bytes, const RdMeasure& measure) {
        return RdPoint{who, setting, bytes, double(bytes) * 8.0 / pixels, measure};
    };

    sweep.Curves.emplace_back();
    cPrefixDecoder decoder;
    if (!decoder.Open(sweep.Stream.data(), length)) {
        sweep.Error = decoder.Error;
        return sweep;
    }
    cImage decoded;
    for (int32_t cut : cuts) {
        if (!decoder.Decode(cut, decoded)) {
            sweep.Error = decoder.Error;
            return sweep;
        }
        sweep.Curves[0].push_back(
            point(Coder::Wavelet, cut, 4 * int64_t(cut), reference.MeasureYuv(decoded)));
        if (!advance()) return sweep;
    }

    const RgbPicture source = PictureFromRgbImage(rgb);
    RgbPicture output;
    if (options.Jpeg) {
        std::vector<RdPoint>& curve = sweep.Curves.emplace_back();
        cJpeg jpeg;
        for (int32_t quality : qualities) {
            if (jpeg.Encode(source, quality) && jpeg.Decode(jpeg.Stream(), output)) {
                ImageFromPicture(output, decoded);
                curve.push_back(point(Coder::Jpeg, quality, int64_t(jpeg.Stream().size()),
                                      reference.MeasureRgb(decoded)));
            }
            if (!advance()) return sweep;
        }
        std::stable_sort(curve.begin(), curve.end(),
                         [](const RdPoint& a, const RdPoint& b) { return a.Bytes < b.Bytes; });
    }
    if (options.Jpeg2000) {
        std::vector<RdPoint>& curve = sweep.Curves.emplace_back();
        cJpeg2000 jpeg2000;
        for (int32_t cut : cuts) {
            // Targets below the smallest codestream the coder writes give that codestream
            // again; it counts once.
            const auto ratio = static_cast<float>(3.0 * pixels / (4.0 * double(cut)));
            if (jpeg2000.Encode(source, ratio) && jpeg2000.Decode(jpeg2000.Stream(), output) &&
                (curve.empty() || int64_t(jpeg2000.Stream().size()) != curve.back().Bytes)) {
                ImageFromPicture(output, decoded);
                curve.push_back(point(Coder::Jpeg2000, ratio, int64_t(jpeg2000.Stream().size()),
                                      reference.MeasureRgb(decoded)));
            }
            if (!advance()) return sweep;
        }
        std::stable_sort(curve.begin(), curve.end(),
                         [](const RdPoint& a, const RdPoint& b) { return a.Bytes < b.Bytes; });
    }
    return sweep;
}

std::string RdCsvHeader() {
    return "picture,coder,setting,bytes,bpp,mse_yuv,psnr_yuv,mse_rgb,psnr_rgb,psnr_y";
}

std::string RdCsvRow(const std::string& picture, const RdPoint& point) {
    std::string name = picture;
    if (name.find_first_of(",\"\n") != std::string::npos) {
        std::string quoted = "\"";
        for (char c : name) {
            if (c == '"') quoted += '"';
            quoted += c;
        }
        name = quoted + "\"";
    }
    const RdMeasure& m = point.Measure;
    return name + "," + CoderName(point.Who) + "," + Shortest(point.Setting) + "," +
           std::to_string(point.Bytes) + "," + Number(point.Bpp, 6) + "," + Number(m.MseYuv, 4) +
           "," + Number(m.PsnrYuv, 4) + "," + Number(m.MseRgb, 4) + "," + Number(m.PsnrRgb, 4) +
           "," + Number(m.PsnrY, 4);
}
