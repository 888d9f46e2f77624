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
#include <atomic>
#include <charconv>
#include <cmath>
#include <exception>
#include <mutex>
#include <thread>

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

namespace {

// What a series of ours is coded with: the options' colour and highest target, its settings.
CodecParams SeriesParams(const RdOptions& options, const CodecSettings& settings) {
    CodecParams params;
    params.Color = options.Color ? 1 : 0;
    params.Bpp = static_cast<float>(options.ToBpp);
    SetSettings(params, settings);
    return params;
}

// One sweep's work shared by its workers: our series, then JPEG's points, then JPEG 2000's,
// each a task taken in that order by the next free worker. Points, progress and failures pass
// through one lock, so that OnPoint and the progress callback are never called at once.
class cSweepRun {
  public:
    cSweepRun(const RgbPicture& rgb, const RdOptions& options, const RdProgress& progress,
              RdSweep& sweep)
        : Rgb(rgb), Options(options), Progress(progress), Sweep(sweep),
          Pixels(double(rgb.Width) * double(rgb.Height)),
          Qualities(options.Jpeg ? SweepQualities(options.Points) : std::vector<int32_t>()),
          SeriesPoints(options.Settings.size(), options.Points) {}

    void Run() {
        // The first series is coded before any worker starts: its cuts are JPEG 2000's targets.
        if (!Code(0, FirstDecoder, FirstLength)) return;
        FirstCuts = Cuts(0, FirstLength);
        {
            const std::lock_guard lock(Lock);
            SeriesPoints[0] = static_cast<int32_t>(FirstCuts.size());
            Count();
        }
        Sweep.Curves.resize(Options.Settings.size() + (Options.Jpeg ? 1 : 0) +
                            (Options.Jpeg2000 ? 1 : 0));
        Tasks =
            Options.Settings.size() + Qualities.size() + (Options.Jpeg2000 ? FirstCuts.size() : 0);
        {
            std::vector<std::jthread> workers;
            for (int32_t t = 1; t < Options.Threads; ++t)
                workers.emplace_back([this] { Work(); });
            Work();
        }
        if (Failure) std::rethrow_exception(Failure);
        for (size_t c = Options.Settings.size(); c < Sweep.Curves.size(); ++c)
            std::sort(Sweep.Curves[c].begin(), Sweep.Curves[c].end(),
                      [](const RdPoint& a, const RdPoint& b) {
                          return a.Bytes != b.Bytes ? a.Bytes < b.Bytes : a.Setting < b.Setting;
                      });
    }

  private:
    const RgbPicture& Rgb;
    const RdOptions& Options;
    const RdProgress& Progress;
    RdSweep& Sweep;
    const double Pixels;
    const std::vector<int32_t> Qualities;

    std::mutex Lock;
    // Until a series is coded its points count in full.
    std::vector<int32_t> SeriesPoints;
    int32_t Done = 0, Total = 0;
    std::atomic<bool> Stop{false};
    std::exception_ptr Failure;

    cPrefixDecoder FirstDecoder;
    int32_t FirstLength = 0;
    std::vector<int32_t> FirstCuts;
    size_t Tasks = 0;
    std::atomic<size_t> Next{0};

    CodecParams Params(size_t series) const {
        return SeriesParams(Options, Options.Settings[series]);
    }

    void Work() {
        try {
            // JPEG's buffer is sized for the worst case once a worker.
            cJpeg jpeg;
            for (size_t task; !Stop && (task = Next++) < Tasks;)
                RunTask(task, jpeg);
        } catch (...) {
            const std::lock_guard lock(Lock);
            if (!Failure) Failure = std::current_exception();
            Stop = true;
        }
    }

    void RunTask(size_t task, cJpeg& jpeg) {
        const size_t series = Options.Settings.size();
        if (task < series) return RunSeries(task);
        task -= series;
        if (task < Qualities.size()) return RunJpeg(series, Qualities[task], jpeg);
        RunJpeg2000(series + (Options.Jpeg ? 1 : 0), FirstCuts[task - Qualities.size()]);
    }

    void Count() {
        Total = static_cast<int32_t>(Qualities.size()) +
                (Options.Jpeg2000 ? kJpeg2000Work * SeriesPoints[0] : 0);
        for (int32_t points : SeriesPoints)
            Total += points;
    }

    void Advance(int32_t work) {
        const std::lock_guard lock(Lock);
        Done += work;
        if (Progress && !Progress(Done, Total)) {
            Sweep.Cancelled = true;
            Stop = true;
        }
    }

    void Fail(const std::string& why) {
        const std::lock_guard lock(Lock);
        if (Sweep.Error.empty()) Sweep.Error = why;
        Stop = true;
    }

    void Add(size_t curve, RdPoint&& made) {
        const std::lock_guard lock(Lock);
        std::vector<RdPoint>& points = Sweep.Curves[curve];
        // Targets below the smallest codestream JPEG 2000 writes give that codestream again:
        // it counts once, at the lowest target that gave it.
        if (made.Who == Coder::Jpeg2000) {
            const auto same = std::find_if(points.begin(), points.end(),
                                           [&](const RdPoint& p) { return p.Bytes == made.Bytes; });
            if (same != points.end()) {
                if (made.Setting > same->Setting) *same = std::move(made);
                return;
            }
        }
        points.push_back(std::move(made));
        if (Options.OnPoint) Options.OnPoint(curve, points.back());
    }

    RdPoint Point(Coder who, double setting, int64_t bytes, const Measure& measure,
                  const CodecSettings& settings = {}) const {
        return RdPoint{who, setting, bytes, double(bytes) * 8.0 / Pixels, measure, settings};
    }

    // Code a series' stream for its decoder, which takes a copy of it, so that the coding's
    // planes and buffers are let go before any cut is decoded.
    bool Code(size_t series, cPrefixDecoder& decoder, int32_t& length) {
        cImageCompression codec;
        codec.Params = Params(series);
        cImage work;
        YuvImageFromPicture(Rgb, work);
        if (!work.Owned) {
            Fail(kNoMemory);
            return false;
        }
        if (series == 0) Sweep.RoundTrip = MeasurePicture(Rgb, work);
        codec.Compress(work);
        if (!codec.CompressError.empty()) {
            Fail(codec.CompressError);
            return false;
        }
        length = codec.FileLength();
        if (decoder.Open(codec.Words.get(), length)) return true;
        if (series == 0) Sweep.Stream.assign(codec.Words.get(), codec.Words.get() + length);
        Fail(decoder.Error);
        return false;
    }

    std::vector<int32_t> Cuts(size_t series, int32_t length) const {
        int32_t from = static_cast<int32_t>(kMinBudgetWords);
        if (Options.FromBpp > 0.0) {
            CodecParams lowest = Params(series);
            lowest.Bpp = static_cast<float>(Options.FromBpp);
            from = static_cast<int32_t>(std::clamp(BudgetWords(lowest, Rgb.Width, Rgb.Height),
                                                   kMinBudgetWords, int64_t(length)));
        }
        return SweepCuts(from, length, Options.Points);
    }

    void RunSeries(size_t series) {
        cPrefixDecoder coded;
        int32_t length = FirstLength;
        std::vector<int32_t> cuts = FirstCuts;
        if (series > 0) {
            if (!Code(series, coded, length)) return;
            cuts = Cuts(series, length);
            const std::lock_guard lock(Lock);
            SeriesPoints[series] = static_cast<int32_t>(cuts.size());
            Count();
        }
        cPrefixDecoder& decoder = series == 0 ? FirstDecoder : coded;
        {
            cImage decoded;
            for (int32_t cut : cuts) {
                if (Stop) break;
                if (!decoder.Decode(cut, decoded)) {
                    Fail(decoder.Error);
                    break;
                }
                if (const auto measure = MeasurePicture(Rgb, decoded))
                    Add(series, Point(Coder::Wavelet, cut, 4 * int64_t(cut), *measure,
                                      Options.Settings[series]));
                Advance(1);
            }
        }
        // Kept once the decoded picture is let go.
        if (series == 0) Sweep.Stream.assign(decoder.Words(), decoder.Words() + length);
    }

    void RunJpeg(size_t curve, int32_t quality, cJpeg& jpeg) {
        RgbPicture output;
        if (jpeg.Encode(Rgb, quality) && jpeg.Decode(jpeg.Stream(), output))
            if (const auto measure = MeasurePicture(Rgb, output))
                Add(curve, Point(Coder::Jpeg, quality, int64_t(jpeg.Stream().size()), *measure));
        Advance(1);
    }

    void RunJpeg2000(size_t curve, int32_t cut) {
        cJpeg2000 jpeg2000;
        RgbPicture output;
        const auto ratio = static_cast<float>(3.0 * Pixels / (4.0 * double(cut)));
        if (jpeg2000.Encode(Rgb, ratio) && jpeg2000.Decode(jpeg2000.Stream(), output))
            if (const auto measure = MeasurePicture(Rgb, output))
                Add(curve,
                    Point(Coder::Jpeg2000, ratio, int64_t(jpeg2000.Stream().size()), *measure));
        Advance(kJpeg2000Work);
    }
};

} // namespace

RdSweep SweepRateDistortion(const RgbPicture& rgb, const RdOptions& options,
                            const RdProgress& progress) {
    RdSweep sweep;
    if (!std::isfinite(options.ToBpp) || !std::isfinite(options.FromBpp) ||
        static_cast<float>(options.ToBpp) <= 0.0f) {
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
    for (const CodecSettings& settings : options.Settings) {
        sweep.Error = CheckCompressInput(SeriesParams(options, settings), rgb.Width, rgb.Height);
        if (!sweep.Error.empty()) return sweep;
    }
    cSweepRun(rgb, options, progress, sweep).Run();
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
    // Measured: beside the picture (3), a series of ours takes its stream twice at most (2),
    // the decoder's coefficients and the picture they decode to (8) and a band saved to go on
    // from, under 13 with the measures' rows; a JPEG point takes less. A JPEG 2000 point takes
    // OpenJPEG's every sample in 32 bits and each code block's bits beside them, about 26.
    // Each worker holds one of these at a time.
    return 3.0 + (options.Jpeg2000 ? 29.0 : 13.0) * std::max(1, options.Threads);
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
