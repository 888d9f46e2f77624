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

constexpr double kMismatch = 1e20;
constexpr const char* kNoMemory = "There is not enough memory to measure the picture.";

// Mean of the squared differences of plane Y alone.
double LumaMse(const cYuvBytes& a, const cImage& b) {
    double sum = 0.0;
    const int64_t n = b.PlaneSamples();
    const uint8_t* x = a.Y.get();
    const int16_t* y = b.Plane0.get();
    for (int64_t i = 0; i < n; ++i) {
        const int64_t d = int64_t(x[i]) - y[i];
        sum += double(d * d);
    }
    return n > 0 ? sum / double(n) : 0.0;
}

// Every measure of a picture that does not match the reference.
RdMeasure Mismatch() {
    return {kMismatch, PsnrFromMse(kMismatch), kMismatch, PsnrFromMse(kMismatch),
            PsnrFromMse(kMismatch)};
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

cRdReference::cRdReference(const RgbPicture& rgb) : Rgb(rgb) {
    if (!Yuv.Allocate(rgb.Width, rgb.Height)) return;
    const int32_t w = rgb.Width;
    Rows.resize(3 * size_t(w) + 2 * size_t(Yuv.HalfWidth) + size_t(w));
    int16_t* r = Rows.data();
    int16_t* y = r + 3 * int64_t(w);
    int16_t* u = y + w;
    int16_t* v = u + Yuv.HalfWidth;
    for (int32_t row = 0; row < rgb.Height; ++row) {
        const uint8_t* pixels = rgb.Pixels.data() + rgb.Pitch() * size_t(row);
        for (int32_t i = 0; i < w; ++i)
            for (int32_t c = 0; c < 3; ++c)
                r[c * int64_t(w) + i] = pixels[3 * i + c];
        ForwardRow(r, r + w, r + 2 * int64_t(w), w, y, u, v);
        Yuv.SetRow(row, y, u, v);
    }
}

// The differences of 8-bit samples are whole numbers whose squares, over any picture, add up
// to far below 2^53: their sum is the same whole number however it is taken, so a row at a
// time gives the measure that whole planes give, to the bit.

RdMeasure cRdReference::MeasureYuv(const cImage& decoded) {
    if (decoded.Format != FORMAT_YUV || decoded.PlaneCount() != 3 || decoded.Width != Rgb.Width ||
        decoded.Height != Rgb.Height)
        return Mismatch();
    RdMeasure measure;
    measure.MseYuv = MeanSquaredError(Yuv, decoded);
    measure.PsnrYuv = PsnrFromMse(measure.MseYuv);
    measure.PsnrY = PsnrFromMse(LumaMse(Yuv, decoded));
    // Rendered as RenderRGB renders, a row at a time.
    const int32_t w = decoded.Width;
    int16_t* r = Rows.data();
    int64_t sum = 0;
    for (int32_t row = 0; row < decoded.Height; ++row) {
        const int64_t at = int64_t(row) * w;
        const int64_t c = int64_t(row) * decoded.HalfWidth;
        InverseRow(decoded.Plane0.get() + at, decoded.Plane1.get() + c, decoded.Plane2.get() + c, w,
                   r, r + w, r + 2 * int64_t(w));
        const uint8_t* pixels = Rgb.Pixels.data() + Rgb.Pitch() * size_t(row);
        for (int32_t i = 0; i < w; ++i)
            for (int32_t k = 0; k < 3; ++k) {
                const int64_t d = int64_t(pixels[3 * i + k]) - r[k * int64_t(w) + i];
                sum += d * d;
            }
    }
    measure.MseRgb = double(sum) / double(3 * Pixels());
    measure.PsnrRgb = PsnrFromMse(measure.MseRgb);
    return measure;
}

RdMeasure cRdReference::MeasureRgb(const RgbPicture& decoded) {
    if (decoded.Width != Rgb.Width || decoded.Height != Rgb.Height) return Mismatch();
    const int32_t w = decoded.Width, hw = Yuv.HalfWidth;
    int16_t* r = Rows.data();
    int16_t* y = r + 3 * int64_t(w);
    int16_t* u = y + w;
    int16_t* v = u + hw;
    int64_t luma = 0, chroma = 0, rgb = 0;
    const auto square = [](int64_t d) { return d * d; };
    for (int32_t row = 0; row < decoded.Height; ++row) {
        const uint8_t* pixels = decoded.Pixels.data() + decoded.Pitch() * size_t(row);
        const uint8_t* original = Rgb.Pixels.data() + Rgb.Pitch() * size_t(row);
        for (int32_t i = 0; i < w; ++i)
            for (int32_t k = 0; k < 3; ++k) {
                r[k * int64_t(w) + i] = pixels[3 * i + k];
                rgb += square(int64_t(original[3 * i + k]) - pixels[3 * i + k]);
            }
        ForwardRow(r, r + w, r + 2 * int64_t(w), w, y, u, v);
        const int64_t at = int64_t(row) * w, c = int64_t(row) * hw;
        for (int32_t i = 0; i < w; ++i)
            luma += square(int64_t(Yuv.Y[size_t(at + i)]) - y[i]);
        for (int32_t i = 0; i < hw; ++i)
            chroma += square(int64_t(Yuv.U[size_t(c + i)]) - u[i]) +
                      square(int64_t(Yuv.V[size_t(c + i)]) - v[i]);
    }
    RdMeasure measure;
    const double n = double(Pixels());
    measure.MseYuv = double(luma + chroma) / (2.0 * n);
    measure.PsnrYuv = PsnrFromMse(measure.MseYuv);
    measure.PsnrY = PsnrFromMse(double(luma) / n);
    measure.MseRgb = double(rgb) / (3.0 * n);
    measure.PsnrRgb = PsnrFromMse(measure.MseRgb);
    return measure;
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

RdSweep SweepRateDistortion(const RgbPicture& rgb, const RdOptions& options,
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
        sweep.Error = kNoMemory;
        return sweep;
    }

    std::vector<int32_t> cuts, qualities;
    int32_t done = 0, total = 0;
    const auto advance = [&] {
        sweep.Cancelled = progress && !progress(++done, total);
        return !sweep.Cancelled;
    };
    const double pixels = double(reference.Pixels());
    const auto point = [&](Coder who, double setting, int64_t bytes, const RdMeasure& measure) {
        return RdPoint{who, setting, bytes, double(bytes) * 8.0 / pixels, measure};
    };

    {
        // Our stream is coded once, and the decoder takes a copy of it: the coding's planes
        // and buffers are let go before any cut is decoded.
        cPrefixDecoder decoder;
        int32_t length = 0;
        {
            cImageCompression codec;
            codec.Params = params;
            cImage work;
            if (!reference.YuvBytes().ToImage(work)) {
                sweep.Error = kNoMemory;
                return sweep;
            }
            codec.Compress(work);
            if (!codec.CompressError.empty()) {
                sweep.Error = codec.CompressError;
                return sweep;
            }
            length = codec.FileLength();
            if (!decoder.Open(codec.Words.get(), length)) {
                sweep.Error = decoder.Error;
                sweep.Stream.assign(codec.Words.get(), codec.Words.get() + length);
                return sweep;
            }
        }

        int32_t from = static_cast<int32_t>(kMinBudgetWords);
        if (options.FromBpp > 0.0) {
            CodecParams lowest = params;
            lowest.Bpp = static_cast<float>(options.FromBpp);
            from = static_cast<int32_t>(std::clamp(BudgetWords(lowest, rgb.Width, rgb.Height),
                                                   kMinBudgetWords, int64_t(length)));
        }
        cuts = SweepCuts(from, length, options.Points);
        if (options.Jpeg) qualities = SweepQualities(options.Points);
        total = static_cast<int32_t>(cuts.size() + qualities.size() +
                                     (options.Jpeg2000 ? cuts.size() : 0));

        sweep.Curves.emplace_back();
        {
            cImage decoded;
            for (int32_t cut : cuts) {
                if (!decoder.Decode(cut, decoded)) {
                    sweep.Error = decoder.Error;
                    break;
                }
                sweep.Curves[0].push_back(
                    point(Coder::Wavelet, cut, 4 * int64_t(cut), reference.MeasureYuv(decoded)));
                if (!advance()) break;
            }
        }
        // Kept once the decoded picture is let go.
        sweep.Stream.assign(decoder.Words(), decoder.Words() + length);
    }
    if (!sweep.Error.empty() || sweep.Cancelled) return sweep;

    RgbPicture output;
    if (options.Jpeg) {
        std::vector<RdPoint>& curve = sweep.Curves.emplace_back();
        cJpeg jpeg;
        for (int32_t quality : qualities) {
            if (jpeg.Encode(rgb, quality) && jpeg.Decode(jpeg.Stream(), output))
                curve.push_back(point(Coder::Jpeg, quality, int64_t(jpeg.Stream().size()),
                                      reference.MeasureRgb(output)));
            if (!advance()) return sweep;
        }
        std::stable_sort(curve.begin(), curve.end(),
                         [](const RdPoint& a, const RdPoint& b) { return a.Bytes < b.Bytes; });
    }
    if (options.Jpeg2000) {
        std::vector<RdPoint>& curve = sweep.Curves.emplace_back();
        cJpeg2000 jpeg2000;
        for (int32_t cut : cuts) {
            // OpenJPEG's planes take the most memory: the decoded picture is let go while it
            // codes.
            output = RgbPicture();
            // Targets below the smallest codestream the coder writes give that codestream
            // again; it counts once.
            const auto ratio = static_cast<float>(3.0 * pixels / (4.0 * double(cut)));
            if (jpeg2000.Encode(rgb, ratio) && jpeg2000.Decode(jpeg2000.Stream(), output) &&
                (curve.empty() || int64_t(jpeg2000.Stream().size()) != curve.back().Bytes))
                curve.push_back(point(Coder::Jpeg2000, ratio, int64_t(jpeg2000.Stream().size()),
                                      reference.MeasureRgb(output)));
            if (!advance()) return sweep;
        }
        std::stable_sort(curve.begin(), curve.end(),
                         [](const RdPoint& a, const RdPoint& b) { return a.Bytes < b.Bytes; });
    }
    return sweep;
}

RdSweep SweepRateDistortion(const cImage& rgb, const RdOptions& options,
                            const RdProgress& progress) {
    if (rgb.PlaneCount() != 3 && rgb.PlaneSamples() > 0) {
        RdSweep sweep;
        sweep.Error = kNoMemory;
        return sweep;
    }
    return SweepRateDistortion(PictureFromRgbImage(rgb), options, progress);
}

double RdBytesPerPixel(const RdOptions& options) {
    // Measured: the picture (3), its YUV form (2), our stream twice at most (2), the decoder's
    // coefficients and the picture they decode to (8) and a band saved to go on from come to
    // under 16; JPEG takes less beside the picture. OpenJPEG holds every sample in 32 bits and
    // each code block's bits beside them: about 24 bytes a pixel of its own.
    return options.Jpeg2000 ? 32.0 : 16.0;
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
