// The subcommands: the same steps, in the same order, as the desktop program's commands.
#include "cli/Subcommands.h"

#include "cli/PictureFile.h"
#include "codec/BitStream.h"
#include "shell/Commands.h"
#include "shell/Files.h"
#include "shell/OutputFile.h"
#include "shell/Picture.h"
#include "shell/Text.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace {

// The number a printed decimal text stands for, read whatever the locale.
double NumberOf(const std::string& text) {
    // from_chars ignores the locale and reads "." as the point. On text it cannot read, value
    // keeps its 0. Example: "106.666666666667" reads back as the double nearest to it.
    double value = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// A measure not defined for the picture's size is null.
nlohmann::ordered_json OrNull(const std::optional<double>& value) {
    // An empty optional becomes JSON null.
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json();
}

// The Check functions return an empty string when the input is acceptable and a sentence
// otherwise. Refuse turns that sentence into the command's exception.
void Refuse(const std::string& why) {
    if (!why.empty()) throw std::runtime_error(why);
}

} // namespace

void AddMeasure(nlohmann::ordered_json& json, const Measure& m) {
    // ordered_json keeps insertion order, so the keys are written in this order.
    json["mse_yuv"] = m.MseYuv;
    json["psnr_yuv"] = m.PsnrYuv;
    json["mse_rgb"] = m.MseRgb;
    json["psnr_rgb"] = m.PsnrRgb;
    json["mse_y"] = m.MseY;
    json["psnr_y"] = m.PsnrY;
    json["ssim_rgb"] = OrNull(m.SsimRgb);
    json["ssim_y"] = OrNull(m.SsimY);
    json["ms_ssim_y"] = OrNull(m.MsSsimY);
}

void RunCompare(const std::string& reference, const std::string& picture, bool asJson,
                int64_t maxPixels, std::ostream& out) {
    // Each picture is refused over maxPixels before it is decoded, and both are loaded before
    // their sizes are compared.
    const RgbPicture a = RgbPictureOf(LoadPicture(reference, maxPixels));
    const RgbPicture b = RgbPictureOf(LoadPicture(picture, maxPixels));
    if (a.Width != b.Width || a.Height != b.Height)
        throw std::runtime_error("The pictures \"" + ShownName(reference) + "\" (" +
                                 std::to_string(a.Width) + " x " + std::to_string(a.Height) +
                                 ") and \"" + ShownName(picture) + "\" (" +
                                 std::to_string(b.Width) + " x " + std::to_string(b.Height) +
                                 ") are not of the same size.");
    const auto measure = MeasurePicture(a, b);
    // An empty measure ends the command as bad input.
    if (!measure) throw std::runtime_error("There is no picture to compare.");
    if (asJson) {
        nlohmann::ordered_json json;
        AddMeasure(json, *measure);
        out << json.dump() << '\n';
        return;
    }
    const Measure& m = *measure;
    out << "MSE: YUV " << Fixed(m.MseYuv, 4) << ", RGB " << Fixed(m.MseRgb, 4) << ", Y "
        << Fixed(m.MseY, 4) << '\n';
    for (const std::string& line : MeasureLines(m))
        out << line << '\n';
}

void RunRoundTrip(const std::string& picture, int64_t maxPixels, std::ostream& out) {
    // RoundTrip returns no page when memory falls short, and that ends the command.
    const auto page = RoundTrip(RgbPictureOf(LoadPicture(picture, maxPixels)), picture);
    if (!page) throw std::runtime_error("Not enough memory to convert the picture.");
    out << page->Caption << '\n';
}

std::vector<std::string> RunCompress(const CompressOptions& options, std::ostream& out) {
    // The picture's name is given as an input, and both outputs are added before any work, so a
    // refused output ends the command before anything is coded or written.
    OutputFiles outputs({options.Picture});
    OutputFile& stream = outputs.Add(options.Stream, FileNotWritten(options.Stream));
    OutputFile* decodedFile =
        options.Decoded.empty() ? nullptr : &AddPictureOutput(outputs, options.Decoded);
    CompressTarget target;
    target.Color = !options.Gray;
    target.Settings = options.Settings;
    // main sets exactly one of Bytes and Bpp. With --bpp, "." is passed as the decimal point.
    target.ByBytes = options.Bytes.has_value();
    if (target.ByBytes)
        target.Bytes = BytesFromText(*options.Bytes);
    else
        target.Bpp = BppFromText(options.Bpp.value_or(std::string()), '.');

    RgbPicture picture;
    {
        // The loaded picture is let go as soon as its pixels are read.
        const QImage loaded = LoadPicture(options.Picture, options.MaxPixels);
        // The target is checked against the picture's size before the pixels are converted.
        // Settings the picture cannot take therefore throw before any coding.
        Refuse(CheckCompress(target, loaded.width(), loaded.height()));
        picture = RgbPictureOf(loaded);
    }
    // Width times height is formed in int64_t.
    const Ratios ratios = ComputeRatios(target, int64_t(picture.Width) * picture.Height);
    // The stream is written with the other output once the results are printed.
    CompressOutcome outcome = CompressPicture(picture, target, std::string());
    // The source pixels are released as soon as coding is done.
    picture = RgbPicture();

    // The ratios are formatted once. The text lines print them, and JSON reads the same text back,
    // so both forms show the same value.
    const std::string rgb = FormatGeneral(ratios.Rgb, '.');
    const std::string yuv = FormatGeneral(ratios.Yuv, '.');
    if (options.Json) {
        // Members in the order they are added; a NaN or an infinity is written as null.
        nlohmann::ordered_json json;
        json["label"] = ratios.Label;
        // The ratios as printed: the double that their text reads back as.
        json["ratio_rgb"] = NumberOf(rgb);
        json["ratio_yuv"] = NumberOf(yuv);
        json["compress_ms"] = outcome.CompressMsExact;
        json["decompress_ms"] = outcome.DecompressMsExact;
        // The unrounded RMSE, the square root of the YUV MSE that the caption rounds.
        json["rmse"] = std::sqrt(outcome.Measured.MseYuv);
        json["psnr"] = outcome.Measured.PsnrYuv;
        json["caption"] = outcome.Caption;
        AddMeasure(json, outcome.Measured);
        json["stream"] = options.Stream;
        json["decoded"] = options.Decoded.empty() ? nlohmann::ordered_json()
                                                  : nlohmann::ordered_json(options.Decoded);
        json["levels"] = target.Settings.Levels;
        json["chroma_shift"] = target.Settings.ChromaShift;
        json["partition"] = target.Settings.Partition;
        // File names are bytes: any that are not UTF-8 become U+FFFD, so the text stays JSON.
        out << json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
    } else {
        out << ratios.Label << '\n'
            << "RGB compressed: " << rgb << '\n'
            << "YUV compressed: " << yuv << '\n'
            << "Compress time [ms]: " << outcome.CompressMs << '\n'
            << "Decompress time [ms]: " << outcome.DecompressMs << '\n'
            << outcome.Caption << '\n';
        // The settings line appears only when any of the three differs from the defaults.
        if (target.Settings != CodecSettings())
            out << "Settings: Levels " << target.Settings.Levels << ", ChromaShift "
                << target.Settings.ChromaShift << ", Partition " << target.Settings.Partition
                << '\n';
    }

    if (!WriteStreamWords(stream.Stream(), outcome.Stream.data(),
                          static_cast<int32_t>(outcome.Stream.size())))
        stream.RecordFailure(errno);
    // Swapping with an empty vector releases the stream's memory; clear() would keep its capacity.
    std::vector<uint32_t>().swap(outcome.Stream);
    if (decodedFile) {
        // Rendered, and the decoded planes let go, before the writer takes the picture.
        const QImage decoded = PictureFromImage(outcome.Decoded);
        outcome.Decoded = cImage();
        // A failed picture write returns its sentence at once. Commit is then never called.
        if (std::string why = WritePicture(decoded, *decodedFile); !why.empty()) return {why};
    }
    return outputs.Commit();
}

std::vector<std::string> RunDecompress(const DecompressOptions& options,
                                       std::vector<std::string>& notes) {
    const std::string& stream = options.Stream;
    OutputFiles outputs({stream});
    OutputFile& picture = AddPictureOutput(outputs, options.Picture);
    // Unreadable or refused files throw. A short or overlong file returns a sentence in Truncated
    // or Overlong, which is moved into notes.
    DecodedStream decoded = DecodeStreamFile(stream, options.MaxPixels, options.PrefixWords);
    for (std::string* note : {&decoded.Truncated, &decoded.Overlong})
        if (!note->empty()) notes.push_back(std::move(*note));
    const QImage rendered = PictureFromImage(decoded.Picture);
    // The decoded planes are released once rendered, before the picture is written.
    decoded.Picture = cImage();
    // A null QImage means rendering could not get its memory.
    if (rendered.isNull())
        throw std::runtime_error("Not enough memory to render the picture of the stream file \"" +
                                 ShownName(stream) + "\".");
    if (std::string why = WritePicture(rendered, picture); !why.empty()) return {why};
    return outputs.Commit();
}

std::vector<std::string> RunTransform(const TransformOptions& options, std::ostream& out) {
    OutputFiles outputs({options.Picture});
    OutputFile& dump = outputs.Add(options.Dump, FileNotWritten(options.Dump));
    OutputFile* picture =
        options.Output.empty() ? nullptr : &AddPictureOutput(outputs, options.Output);
    // The index comes from main, where the filter name has already passed IsMember against
    // kFilters' names.
    const FilterChoice& filter = kFilters[options.Filter];
    // Steps are parsed here rather than by the parser. Text that is not a whole number, and then a
    // count that CheckSteps refuses, each end the command.
    const auto steps = ParseInteger(options.Steps);
    if (!steps)
        throw std::runtime_error("The number of steps \"" + options.Steps +
                                 "\" is not a whole number.");
    Refuse(CheckSteps(*steps));

    cImage a;
    ReadPictureYUV(a, LoadPicture(options.Picture, options.MaxPixels));
    // A picture with no samples is refused before the transform.
    if (a.PlaneSamples() <= 0) throw std::runtime_error("There is no picture to transform.");
    // The dump is written with the other output once the results are printed.
    const TransformOutcome outcome =
        TransformPicture(a, filter.Tag, *steps, filter.Caption, std::string());

    out << outcome.Caption << '\n' << "Transform time [ms]: " << outcome.Ms << '\n';

    // The dump is written only after both lines are printed. A failure keeps its errno for Commit.
    if (!outcome.Coefficients.WriteCoefficients(dump.Stream(), *steps)) dump.RecordFailure(errno);
    if (picture)
        if (std::string why = WritePicture(PictureFromImage(outcome.Coefficients), *picture);
            !why.empty())
            return {why};
    return outputs.Commit();
}
