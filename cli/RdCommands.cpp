// rd, stats and trace: the rate-distortion sweep, the stream map and the trace of a stream's
// visits on the command line.
#include "cli/RdCommands.h"

#include "cli/PictureFile.h"
#include "cli/RdPlot.h"
#include "codec/ImageCompression.h"
#include "codec/PrefixDecoder.h"
#include "image/RgbPicture.h"
#include "rd/MemoryGate.h"
#include "rd/RateDistortion.h"
#include "shell/Commands.h"
#include "shell/Files.h"
#include "shell/OutputFile.h"
#include "shell/Picture.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <new>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

bool Has(const std::vector<std::string>& names, const char* name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A bar of the points done over all pictures, redrawn on one line. While a picture is read,
// standard error is captured for the reader's reports (see PictureReports): the bar is held
// then, and drawn again after.
class ProgressBar {
  public:
    ProgressBar(std::ostream& out, bool shown, size_t pictures)
        : Out(out), Shown(shown), Done(pictures, 0), Total(pictures, 0) {}

    void Update(size_t picture, int32_t done, int32_t total) {
        if (!Shown) return;
        std::lock_guard<std::mutex> lock(Mutex);
        Done[picture] = done;
        Total[picture] = total;
        if (Held == 0) Draw();
    }

    void Hold() {
        if (!Shown) return;
        std::lock_guard<std::mutex> lock(Mutex);
        ++Held;
    }

    void Resume() {
        if (!Shown) return;
        std::lock_guard<std::mutex> lock(Mutex);
        if (--Held == 0) Draw();
    }

    void End() {
        if (Shown) Out << '\n' << std::flush;
    }

  private:
    std::ostream& Out;
    bool Shown;
    std::mutex Mutex;
    std::vector<int32_t> Done;
    std::vector<int32_t> Total;
    int32_t Held = 0;

    void Draw() {
        int64_t all = 0;
        int64_t finished = 0;
        for (size_t i = 0; i < Done.size(); ++i) {
            all += Total[i];
            finished += Done[i];
        }
        constexpr int kWidth = 40;
        const auto filled = static_cast<int>(all > 0 ? finished * kWidth / all : 0);
        // Work, not points: a JPEG 2000 point takes several times what another does.
        Out << "\r[" << std::string(size_t(filled), '#')
            << std::string(size_t(kWidth - filled), ' ') << "] "
            << (all > 0 ? finished * 100 / all : 0) << " %" << std::flush;
    }
};

// The bar held while it lives.
class HeldBar {
  public:
    explicit HeldBar(ProgressBar& bar) : Bar(bar) { Bar.Hold(); }
    ~HeldBar() { Bar.Resume(); }
    HeldBar(const HeldBar&) = delete;
    HeldBar& operator=(const HeldBar&) = delete;

  private:
    ProgressBar& Bar;
};

// One object on one line, its members in the order they are added; bytes of a name that are
// not UTF-8 become U+FFFD, and a NaN or an infinity null.
std::string JsonText(const nlohmann::ordered_json& json) {
    return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string JsonLine(const std::string& picture, const RdPoint& point) {
    nlohmann::ordered_json json;
    json["picture"] = picture;
    json["coder"] = SeriesName(point.Who, point.Settings);
    json["setting"] = point.Setting;
    json["bytes"] = point.Bytes;
    json["bpp"] = point.Bpp;
    json["mse_yuv"] = point.Measured.MseYuv;
    json["psnr_yuv"] = point.Measured.PsnrYuv;
    json["mse_rgb"] = point.Measured.MseRgb;
    json["psnr_rgb"] = point.Measured.PsnrRgb;
    json["psnr_y"] = point.Measured.PsnrY;
    for (const auto& [key, value] :
         {std::pair{"ssim_rgb", point.Measured.SsimRgb}, std::pair{"ssim_y", point.Measured.SsimY},
          std::pair{"ms_ssim_y", point.Measured.MsSsimY}})
        json[key] = value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json();
    return JsonText(json);
}

const char* const kPlaneNames[] = {"Y", "U", "V"};

// A target of the sweep as typed after --from or --to: a positive number of bits per pixel.
double SweepTarget(const char* option, const std::string& text) {
    const double bpp = BppFromText(text, '.');
    if (!(bpp > 0.0))
        throw std::runtime_error(std::string("The target ") + option + " \"" + text +
                                 "\" is not a positive number of bits per pixel.");
    return bpp;
}

// The values in the order given, each once.
std::vector<int32_t> Distinct(const std::vector<int32_t>& values) {
    std::vector<int32_t> distinct;
    for (int32_t value : values)
        if (std::find(distinct.begin(), distinct.end(), value) == distinct.end())
            distinct.push_back(value);
    return distinct;
}

// Our series: levels x chroma shift x partition, in that order.
std::vector<CodecSettings> SeriesSettings(const RdCommandOptions& options) {
    return SettingsCombinations(Distinct(options.Levels), Distinct(options.ChromaShifts),
                                Distinct(options.Partitions));
}

// The pixels a picture file says it holds, read from its header alone; maxPixels when it does
// not say (a picture larger than that is refused as it loads).
int64_t ClaimedPixels(const std::string& path, int64_t maxPixels) {
    const QSize size = PictureFileSize(path);
    return size.isValid() ? std::min(int64_t(size.width()) * size.height(), maxPixels) : maxPixels;
}

// The picture file's pixels, as the sweep takes them.
RgbPicture LoadRgbPicture(const std::string& path, int64_t maxPixels) {
    return RgbPictureOf(LoadPicture(path, maxPixels));
}

} // namespace

std::vector<std::string> RunRd(const RdCommandOptions& options, std::ostream& out,
                               std::ostream& progress) {
    OutputFiles outputs(options.Pictures);
    OutputFile* csv =
        options.Csv.empty() ? nullptr : &outputs.Add(options.Csv, FileNotWritten(options.Csv));
    OutputFile* plot = options.Plot.empty() ? nullptr : &AddRdPlot(outputs, options.Plot);
    RdOptions rd;
    if (options.From) rd.FromBpp = SweepTarget("--from", *options.From);
    if (options.To) rd.ToBpp = SweepTarget("--to", *options.To);
    rd.Points = options.Points;
    rd.Color = !options.Gray;
    const bool none = Has(options.Peers, "none");
    if (none && options.Peers.size() > 1)
        throw std::runtime_error("The peers are \"none\" or any of jpeg and jpeg2000, not both.");
    rd.Jpeg = !none && Has(options.Peers, "jpeg");
    rd.Jpeg2000 = !none && Has(options.Peers, "jpeg2000");
    rd.Settings = SeriesSettings(options);

    const size_t count = options.Pictures.size();
    std::vector<RdSweep> sweeps(count);
    // Why a picture could not be loaded; the first in order ends the command, and no picture
    // is taken up once one could not be loaded.
    std::vector<std::string> unloaded(count);
    std::atomic<bool> stop{false};
    ProgressBar bar(progress, options.Progress, count);
    const int64_t available = AvailableMemory();
    cMemoryGate gate(available);
    // The pictures share the cores; a picture alone has them all, when the memory holds that
    // many workers.
    const auto cores = static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
    const size_t threads = std::clamp<size_t>(size_t(cores), 1, count);
    const int32_t sweepThreads = std::max(1, cores / static_cast<int32_t>(threads));
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t i; !stop && (i = next++) < count;) {
            const std::string& path = options.Pictures[i];
            try {
                int64_t claimed = 0;
                {
                    const HeldBar held(bar);
                    claimed = ClaimedPixels(path, options.MaxPixels);
                }
                RdOptions sweep = rd;
                sweep.Threads = sweepThreads;
                const auto bytes = [&] {
                    return static_cast<int64_t>(RdBytesPerPixel(sweep) * double(claimed));
                };
                if (sweep.Threads > 1 && bytes() > available) sweep.Threads = 1;
                const cGateEntry entry(gate, bytes());
                const RgbPicture picture = [&] {
                    const HeldBar held(bar);
                    return LoadRgbPicture(path, options.MaxPixels);
                }();
                sweeps[i] = SweepRateDistortion(picture, sweep, [&](int32_t done, int32_t total) {
                    bar.Update(i, done, total);
                    return !stop;
                });
                // Only the points are printed: the stream is let go at once.
                std::vector<uint32_t>().swap(sweeps[i].Stream);
            } catch (const std::bad_alloc&) {
                unloaded[i] = "There is not enough memory for this picture.";
                stop = true;
            } catch (const std::exception& error) {
                unloaded[i] = error.what();
                stop = true;
            }
        }
    };
    std::vector<std::jthread> workers;
    for (size_t t = 1; t < threads; ++t)
        workers.emplace_back(work);
    work();
    workers.clear();
    bar.End();
    for (const std::string& why : unloaded)
        if (!why.empty()) throw std::runtime_error(why);

    // A failed sweep leaves every output as it was: no plot, no table, not even its header.
    std::vector<std::string> failures;
    for (size_t i = 0; i < count; ++i)
        if (!sweeps[i].Error.empty())
            failures.push_back("Cannot sweep \"" + ShownName(options.Pictures[i]) +
                               "\": " + sweeps[i].Error);
    if (!failures.empty()) return failures;

    std::string drawn;
    if (plot) {
        std::vector<RdPlotCurve> curves;
        for (size_t i = 0; i < count; ++i)
            for (const std::vector<RdPoint>& curve : sweeps[i].Curves)
                if (!curve.empty())
                    curves.push_back({options.Pictures[i], curve[0].Who, curve[0].Settings, curve});
        drawn = WriteRdPlot(curves, *plot);
    }
    std::ostringstream text;
    if (!options.Json) text << RdCsvHeader() << '\n';
    for (size_t i = 0; i < count; ++i)
        for (const std::vector<RdPoint>& curve : sweeps[i].Curves)
            for (const RdPoint& point : curve)
                text << (options.Json ? JsonLine(options.Pictures[i], point)
                                      : RdCsvRow(options.Pictures[i], point))
                     << '\n';
    const std::string rows = text.str();
    if (csv)
        csv->write(rows.data(), qint64(rows.size()));
    else
        out << rows;
    // A chart that could not be drawn leaves the table unwritten too.
    if (!drawn.empty()) return {drawn};
    return outputs.Commit();
}

namespace {

// The stream file opened for its map or its trace, which need its words alone: the decoder
// takes them over, and allocates no planes. The file's counts of words stay in `codec`; a
// file cut short, or one with words after its stream, puts a sentence in `notes`, ending with
// what is made of the words it holds.
void OpenStreamFile(cImageCompression& codec, cPrefixDecoder& decoder, const std::string& stream,
                    int64_t maxPixels, const std::string& made, std::vector<std::string>& notes) {
    LoadStreamFileChecked(codec, stream, maxPixels);
    if (!decoder.Open(codec, maxPixels))
        throw std::runtime_error("Cannot decode the stream file \"" + ShownName(stream) +
                                 "\": " + decoder.Error);
    for (std::string note : {TruncatedNote(codec, stream, made), OverlongNote(codec, stream)})
        if (!note.empty()) notes.push_back(std::move(note));
}

} // namespace

void RunStats(const std::string& stream, bool json, int64_t maxPixels, std::ostream& out,
              std::vector<std::string>& notes) {
    cImageCompression codec;
    cPrefixDecoder decoder;
    OpenStreamFile(codec, decoder, stream, maxPixels, "its bits are counted from those.", notes);
    const StreamMap map = decoder.Map(decoder.Length());
    const CodecParams& params = decoder.Params();
    const StreamCut& cut = map.Cut;

    if (json) {
        nlohmann::ordered_json head;
        head["width"] = decoder.Width();
        head["height"] = decoder.Height();
        head["colour"] = params.Color;
        head["chroma_shift"] = params.ChromaShift;
        head["levels"] = params.Levels;
        head["significance_limit"] = params.SigLimit;
        head["partition"] = params.Partition;
        head["file_words"] = codec.FileWords;
        head["expected_words"] = codec.ExpectedWords;
        head["words"] = map.Words;
        head["word0_bits"] = map.Word0Bits;
        head["header_bits"] = map.HeaderBits;
        for (int32_t k = 0; k < kPassKinds; ++k) {
            std::string key = PassKindName(PassKind(k));
            std::replace(key.begin(), key.end(), '-', '_');
            head[key + "_bits"] = map.KindBits[size_t(k)];
        }
        head["unused_bits"] = map.UnusedBits;
        if (cut.Inside) {
            head["cut_pass"] = cut.Pass;
            head["cut_band"] = BandLabel(map.BandAt(cut.Plane, cut.Band));
            head["cut_bit_plane"] = cut.BitPlane;
            head["cut_kind"] = PassKindName(cut.Kind);
        } else {
            head["cut_pass"] = nullptr;
        }
        out << JsonText(head) << '\n';
        for (const BandBits& band : map.Bands) {
            nlohmann::ordered_json line;
            line["plane"] = kPlaneNames[band.Plane];
            line["band"] = band.Name;
            line["refinement"] = band.Bits[0];
            line["significance"] = band.Bits[1];
            line["run_length"] = band.Bits[2];
            line["bits"] = band.Total();
            out << JsonText(line) << '\n';
        }
        for (int32_t p = kBitPlanes - 1; p >= 0; --p) {
            nlohmann::ordered_json line;
            line["bit_plane"] = p;
            line["bits"] = map.BitPlaneBits[size_t(p)];
            out << JsonText(line) << '\n';
        }
        return;
    }

    out << "Picture: " << decoder.Width() << " x " << decoder.Height() << ", "
        << (params.Color == 1 ? "colour (Y, U, V)" : "luma only (Y)") << '\n'
        << "Chroma shift: " << params.ChromaShift << '\n'
        << "Levels: " << params.Levels << '\n'
        << "Significance limit: " << params.SigLimit << '\n'
        << "Partition: " << params.Partition << '\n'
        << "Words: " << codec.FileWords << " in the file, " << codec.ExpectedWords << " by word 0, "
        << map.Words << " read\n"
        << "Bits: word 0 " << map.Word0Bits << ", header " << map.HeaderBits << ", refinement "
        << map.KindBits[0] << ", significance " << map.KindBits[1] << ", run-length "
        << map.KindBits[2] << ", unused " << map.UnusedBits << '\n';
    for (int32_t p = kBitPlanes - 1; p >= 0; --p)
        out << "Bit plane " << p << " (threshold " << (1 << p)
            << "): " << map.BitPlaneBits[size_t(p)] << " bits\n";
    out << "Band: refinement, significance, run-length, total bits\n";
    for (const BandBits& band : map.Bands)
        out << "  " << BandLabel(band) << ": " << band.Bits[0] << ", " << band.Bits[1] << ", "
            << band.Bits[2] << ", " << band.Total() << '\n';
    if (cut.Inside)
        out << "Cut: in pass " << cut.Pass << ", band "
            << BandLabel(map.BandAt(cut.Plane, cut.Band)) << ", bit plane " << cut.BitPlane << ", "
            << PassKindName(cut.Kind) << " bits\n";
    else
        out << "Cut: none, every pass was read whole\n";
}

void RunTrace(const std::string& stream, bool json, int64_t maxPixels, std::ostream& out,
              std::vector<std::string>& notes) {
    cImageCompression codec;
    cPrefixDecoder decoder;
    OpenStreamFile(codec, decoder, stream, maxPixels, "its visits are read from those.", notes);
    // Each visit is printed as it is read, and none is kept: a stream may hold millions.
    if (json) {
        decoder.Trace(decoder.Length(), [&](const VisitTrace& visit) {
            nlohmann::ordered_json line;
            line["pass"] = visit.Pass;
            line["band"] = visit.Band;
            line["band_name"] = visit.BandName;
            line["plane"] = kPlaneNames[visit.Plane];
            line["threshold"] = visit.Threshold;
            line["start_bit"] = visit.StartBit;
            line["bits"] = visit.Bits;
            line["refinement_bits"] = visit.RefinementBits;
            line["flag_bits"] = visit.FlagBits;
            line["k"] = visit.K < 0 ? nlohmann::ordered_json() : nlohmann::ordered_json(visit.K);
            line["run_bits"] = visit.RunBits;
            line["significant_before"] = visit.SignificantBefore;
            line["insignificant_before"] = visit.InsignificantBefore;
            line["newly_significant"] = visit.NewlySignificant;
            out << JsonText(line) << '\n';
        });
        return;
    }

    const CodecParams& params = decoder.Params();
    out << "Picture: " << decoder.Width() << " x " << decoder.Height() << ", "
        << (params.Color == 1 ? "colour (Y, U, V)" : "luma only (Y)") << "; "
        << SettingsText({params.Levels, params.ChromaShift, params.Partition}) << '\n';
    // Each column as wide as its widest cell, the header line's or a visit's: a first reading
    // of the visits measures them, a second prints them.
    const std::array<std::string, 14> names = {"pass",
                                               "band",
                                               "band_name",
                                               "plane",
                                               "threshold",
                                               "start_bit",
                                               "bits",
                                               "refinement_bits",
                                               "flag_bits",
                                               "k",
                                               "run_bits",
                                               "significant_before",
                                               "insignificant_before",
                                               "newly_significant"};
    const auto cells = [](const VisitTrace& visit) {
        return std::array<std::string, 14>{std::to_string(visit.Pass),
                                           std::to_string(visit.Band),
                                           visit.BandName,
                                           kPlaneNames[visit.Plane],
                                           std::to_string(visit.Threshold),
                                           std::to_string(visit.StartBit),
                                           std::to_string(visit.Bits),
                                           std::to_string(visit.RefinementBits),
                                           std::to_string(visit.FlagBits),
                                           visit.K < 0 ? "-" : std::to_string(visit.K),
                                           std::to_string(visit.RunBits),
                                           std::to_string(visit.SignificantBefore),
                                           std::to_string(visit.InsignificantBefore),
                                           std::to_string(visit.NewlySignificant)};
    };
    std::array<size_t, 14> widths{};
    const auto measure = [&](const std::array<std::string, 14>& row) {
        for (size_t c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], row[c].size());
    };
    const auto print = [&](const std::array<std::string, 14>& row) {
        std::string line;
        for (size_t c = 0; c < row.size(); ++c)
            line += std::string(widths[c] - row[c].size() + (c == 0 ? 0 : 2), ' ') + row[c];
        out << line << '\n';
    };
    measure(names);
    decoder.Trace(decoder.Length(), [&](const VisitTrace& visit) { measure(cells(visit)); });
    print(names);
    decoder.Trace(decoder.Length(), [&](const VisitTrace& visit) { print(cells(visit)); });
}
