// The rate-distortion sweep: our stream coded once and decoded at every cut by one prefix
// decoder, the peers coded and decoded at each of their points.
#include "rd/RateDistortion.h"

#include "codec/ImageCompression.h"
#include "codec/PrefixDecoder.h"
#include "image/ColourConversion.h"
#include "image/RgbPicture.h"
#include "peers/Jpeg.h"
#include "peers/Jpeg2000.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

constexpr const char* kNoMemory = "There is not enough memory to measure the picture.";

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

// Appended a piece at a time: GCC 12 warns of a false overlap on a chain of operator+.
static std::string WithSettings(const char* coder, Coder who, const CodecSettings& settings,
                                char separator) {
    std::string name = coder;
    if (who == Coder::Wavelet && settings != CodecSettings()) {
        name += separator;
        name += SettingsName(settings);
    }
    return name;
}

std::string SeriesName(Coder coder, const CodecSettings& settings) {
    return WithSettings(CoderName(coder), coder, settings, '/');
}

std::string SeriesTitle(Coder coder, const CodecSettings& settings) {
    return WithSettings(CoderTitle(coder), coder, settings, ' ');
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
    if (options.Settings.empty()) {
        sweep.Error = "A sweep takes at least one series of our stream.";
        return sweep;
    }
    const auto withSettings = [&](const CodecSettings& settings) {
        CodecParams series = params;
        series.Levels = settings.Levels;
        series.ChromaShift = settings.ChromaShift;
        series.Partition = settings.Partition;
        return series;
    };
    for (const CodecSettings& settings : options.Settings) {
        sweep.Error = CheckCompressInput(withSettings(settings), rgb.Width, rgb.Height);
        if (!sweep.Error.empty()) return sweep;
    }

    // The first series' cuts, which JPEG 2000 takes as its byte targets.
    std::vector<int32_t> firstCuts;
    const std::vector<int32_t> qualities =
        options.Jpeg ? SweepQualities(options.Points) : std::vector<int32_t>();
    // Until a series is coded its points count in full.
    std::vector<int32_t> seriesPoints(options.Settings.size(), options.Points);
    int32_t done = 0, total = 0;
    const auto count = [&] {
        total = static_cast<int32_t>(qualities.size()) +
                (options.Jpeg2000 ? kJpeg2000Work * seriesPoints[0] : 0);
        for (int32_t points : seriesPoints)
            total += points;
    };
    const auto advance = [&](int32_t work = 1) {
        done += work;
        sweep.Cancelled = progress && !progress(done, total);
        return !sweep.Cancelled;
    };
    const auto add = [&](std::vector<RdPoint>& curve, RdPoint&& made) {
        curve.push_back(std::move(made));
        if (options.OnPoint) options.OnPoint(sweep.Curves.size() - 1, curve.back());
    };
    const double pixels = double(rgb.Width) * double(rgb.Height);
    const auto point = [&](Coder who, double setting, int64_t bytes, const Measure& measure,
                           const CodecSettings& settings = {}) {
        return RdPoint{who, setting, bytes, double(bytes) * 8.0 / pixels, measure, settings};
    };

    // The series one after another: each stream is coded once, and the decoder takes a copy of
    // it, so the coding's planes and buffers are let go before any cut is decoded. Only the
    // first series' stream is kept.
    for (size_t s = 0; s < options.Settings.size(); ++s) {
        const CodecSettings& settings = options.Settings[s];
        const CodecParams seriesParams = withSettings(settings);
        cPrefixDecoder decoder;
        int32_t length = 0;
        {
            cImageCompression codec;
            codec.Params = seriesParams;
            cImage work;
            YuvImageFromPicture(rgb, work);
            if (!work.Owned) {
                sweep.Error = kNoMemory;
                return sweep;
            }
            if (s == 0) sweep.RoundTrip = MeasurePicture(rgb, work);
            codec.Compress(work);
            if (!codec.CompressError.empty()) {
                sweep.Error = codec.CompressError;
                return sweep;
            }
            length = codec.FileLength();
            if (!decoder.Open(codec.Words.get(), length)) {
                sweep.Error = decoder.Error;
                if (s == 0) sweep.Stream.assign(codec.Words.get(), codec.Words.get() + length);
                return sweep;
            }
        }

        int32_t from = static_cast<int32_t>(kMinBudgetWords);
        if (options.FromBpp > 0.0) {
            CodecParams lowest = seriesParams;
            lowest.Bpp = static_cast<float>(options.FromBpp);
            from = static_cast<int32_t>(std::clamp(BudgetWords(lowest, rgb.Width, rgb.Height),
                                                   kMinBudgetWords, int64_t(length)));
        }
        const std::vector<int32_t> cuts = SweepCuts(from, length, options.Points);
        seriesPoints[s] = static_cast<int32_t>(cuts.size());
        count();
        if (s == 0) firstCuts = cuts;

        std::vector<RdPoint>& curve = sweep.Curves.emplace_back();
        {
            cImage decoded;
            for (int32_t cut : cuts) {
                if (!decoder.Decode(cut, decoded)) {
                    sweep.Error = decoder.Error;
                    break;
                }
                if (const auto measure = MeasurePicture(rgb, decoded))
                    add(curve, point(Coder::Wavelet, cut, 4 * int64_t(cut), *measure, settings));
                if (!advance()) break;
            }
        }
        // Kept once the decoded picture is let go.
        if (s == 0) sweep.Stream.assign(decoder.Words(), decoder.Words() + length);
        if (!sweep.Error.empty() || sweep.Cancelled) return sweep;
    }

    RgbPicture output;
    if (options.Jpeg) {
        std::vector<RdPoint>& curve = sweep.Curves.emplace_back();
        cJpeg jpeg;
        for (int32_t quality : qualities) {
            if (jpeg.Encode(rgb, quality) && jpeg.Decode(jpeg.Stream(), output))
                if (const auto measure = MeasurePicture(rgb, output))
                    add(curve,
                        point(Coder::Jpeg, quality, int64_t(jpeg.Stream().size()), *measure));
            if (!advance()) return sweep;
        }
        std::stable_sort(curve.begin(), curve.end(),
                         [](const RdPoint& a, const RdPoint& b) { return a.Bytes < b.Bytes; });
    }
    if (options.Jpeg2000) {
        std::vector<RdPoint>& curve = sweep.Curves.emplace_back();
        cJpeg2000 jpeg2000;
        for (int32_t cut : firstCuts) {
            // OpenJPEG's planes take the most memory: the decoded picture is let go while it
            // codes.
            output = RgbPicture();
            // Targets below the smallest codestream the coder writes give that codestream
            // again; it counts once.
            const auto ratio = static_cast<float>(3.0 * pixels / (4.0 * double(cut)));
            if (jpeg2000.Encode(rgb, ratio) && jpeg2000.Decode(jpeg2000.Stream(), output) &&
                (curve.empty() || int64_t(jpeg2000.Stream().size()) != curve.back().Bytes))
                if (const auto measure = MeasurePicture(rgb, output))
                    add(curve,
                        point(Coder::Jpeg2000, ratio, int64_t(jpeg2000.Stream().size()), *measure));
            if (!advance(kJpeg2000Work)) return sweep;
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
    // Measured: the picture (3), our stream twice at most (2), the decoder's coefficients and
    // the picture they decode to (8) and a band saved to go on from come to under 16, the
    // measures' rows beside them; JPEG takes less beside the picture. OpenJPEG holds every sample
    // in 32 bits and each code block's bits beside them: about 24 bytes a pixel of its own.
    return options.Jpeg2000 ? 32.0 : 16.0;
}

std::string RdCsvHeader() {
    return "picture,coder,setting,bytes,bpp,mse_yuv,psnr_yuv,mse_rgb,psnr_rgb,psnr_y,ssim_rgb,"
           "ssim_y,ms_ssim_y";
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
    const Measure& m = point.Measured;
    const auto ssim = [](const std::optional<double>& value) {
        return value ? Number(*value, 6) : std::string();
    };
    return name + "," + SeriesName(point.Who, point.Settings) + "," + Shortest(point.Setting) +
           "," + std::to_string(point.Bytes) + "," + Number(point.Bpp, 6) + "," +
           Number(m.MseYuv, 4) + "," + Number(m.PsnrYuv, 4) + "," + Number(m.MseRgb, 4) + "," +
           Number(m.PsnrRgb, 4) + "," + Number(m.PsnrY, 4) + "," + ssim(m.SsimRgb) + "," +
           ssim(m.SsimY) + "," + ssim(m.MsSsimY);
}
