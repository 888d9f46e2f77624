// The commands' steps over the core.
#include "shell/Commands.h"

#include "codec/BandLayout.h"
#include "shell/Files.h"
#include "shell/Text.h"
#include "wavelet/Daubechies.h"
#include "wavelet/Wavelet44.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace {

std::string ErrorCaption(const char* prefix, double mse) {
    // RMSE is the square root of the mean squared error, and PSNR is derived from that same mse;
    // both are shown with two decimals.
    return std::string(prefix) + ": RMSE = " + Fixed(std::sqrt(mse), 2) +
           ", PSNR = " + Fixed(PsnrFromMse(mse), 2);
}

// Time of one call: the counter's difference in floating point, divided by its frequency.
template <typename F> double MillisecondsOf(F&& work) {
    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    work();
    const auto t1 = Clock::now();
    // The duration is taken in the clock's own ticks and divided by ticks per second: with a
    // nanosecond period the frequency is 1e9, so 2,500,000 ticks give 2.5 ms.
    const int64_t ticks = (t1 - t0).count();
    constexpr double frequency = double(Clock::period::den) / double(Clock::period::num);
    return double(ticks) / frequency * 1000.0;
}

std::string NotWritten(const std::string& file) {
    // errno is read first, so this must be called straight after the failing write, before any
    // other call can change it.
    const std::string why = std::strerror(errno);
    return "The file \"" + ShownName(file) + "\" was not written: " + why + ".";
}

std::string OrNone(const std::optional<double>& value) {
    // An absent measure shows as "n/a" instead of a number with four decimals.
    return value ? Fixed(*value, 4) : std::string("n/a");
}

} // namespace

std::vector<std::string> MeasureLines(const Measure& m) {
    return {"PSNR: YUV " + Fixed(m.PsnrYuv, 2) + " dB, RGB " + Fixed(m.PsnrRgb, 2) + " dB, Y " +
                Fixed(m.PsnrY, 2) + " dB",
            "SSIM: RGB " + OrNone(m.SsimRgb) + ", Y " + OrNone(m.SsimY) + "; MS-SSIM: Y " +
                OrNone(m.MsSsimY)};
}

std::string MeasureText(const Measure& measure) {
    const std::vector<std::string> lines = MeasureLines(measure);
    // The same two lines as MeasureLines, joined on one line for captions and figures.
    return lines[0] + "; " + lines[1];
}

RegionOutcome MeasureRegion(const RgbPicture& reference, const RgbPicture& result, int32_t x,
                            int32_t y, int32_t width, int32_t height) {
    RegionOutcome region;
    // Both pictures are cropped with the same rectangle, so they must have the same size for the
    // crops to cover the same pixels.
    if (reference.Width != result.Width || reference.Height != result.Height) {
        region.Text = "The region cannot be measured: the two pictures differ in size.";
        return region;
    }
    const RgbPicture a = CropPicture(reference, x, y, width, height);
    const RgbPicture b = CropPicture(result, x, y, width, height);
    // An empty crop means the rectangle and the picture do not overlap, and nothing is measured.
    if (a.Pixels.empty()) {
        region.Text = "The region lies outside the picture.";
        return region;
    }
    // The origin is reported clamped at 0, and the size is the crop's own, which can be smaller
    // than the width and height asked for.
    region.X = std::max(x, 0);
    region.Y = std::max(y, 0);
    region.Width = a.Width;
    region.Height = a.Height;
    region.Measured = MeasurePicture(a, b);
    region.Reference = HistogramsOf(a);
    region.Result = HistogramsOf(b);
    region.Text = "Region " + std::to_string(a.Width) + " x " + std::to_string(a.Height) + " at " +
                  std::to_string(region.X) + ", " + std::to_string(region.Y) + ": " +
                  MeasureText(*region.Measured);
    return region;
}

std::optional<PageResult> RoundTrip(const RgbPicture& picture, const std::string& pictureName) {
    // An empty picture gives no page at all rather than an error.
    if (picture.Width <= 0 || picture.Height <= 0) return std::nullopt;
    PageResult page;
    YuvImageFromPicture(picture, page.Picture);
    // If the conversion could not allocate its planes, it leaves the image without owned storage,
    // and that is reported as lack of memory.
    if (!page.Picture.Owned) throw std::runtime_error("Not enough memory to convert the picture.");
    page.Measured = MeasurePicture(picture, page.Picture);
    page.Caption = ErrorCaption("[YUV]", page.Measured->MseRgb);
    // The YUV form is the round trip's own: only the rendering has lost anything.
    page.Figures = "PSNR: RGB " + Fixed(page.Measured->PsnrRgb, 2) + " dB; SSIM: RGB " +
                   OrNone(page.Measured->SsimRgb);
    page.Tip = {"Picture: " + pictureName, "The colour round trip through YUV 4:2:2"};
    return page;
}

double BppFromText(std::string_view text, char userDecimalPoint) {
    // The decimal point is the user's, so "0,5" reads as 0.5 when it is ','.
    if (auto value = ParseDecimal(text, userDecimalPoint)) return *value;
    throw std::runtime_error("The target in bits per pixel \"" + std::string(text) +
                             "\" is not a number.");
}

int32_t BytesFromText(std::string_view text) {
    if (auto value = ParseInteger(text)) return *value;
    throw std::runtime_error("The target file length in bytes \"" + std::string(text) +
                             "\" is not a whole number.");
}

CodecParams CompressParams(const CompressTarget& target) {
    CodecParams params;
    // When the target is in bytes, Bpp is set to 0, and the byte count is copied in every case.
    params.Color = target.Color ? 1 : 0;
    params.Bpp = target.ByBytes ? 0.0f : static_cast<float>(target.Bpp);
    params.Bytes = target.Bytes;
    params.SigLimit = 1;
    SetSettings(params, target.Settings);
    return params;
}

std::string CheckCompress(const CompressTarget& target, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return "There is no picture to compress.";
    // The finiteness check comes first because NaN fails every comparison and would slip past the
    // check for <= 0 below.
    if (!target.ByBytes && !std::isfinite(target.Bpp))
        return "The target in bits per pixel is not a finite number.";
    if (!target.ByBytes && target.Bpp <= 0.0)
        return "The target in bits per pixel must be positive, not " +
               FormatGeneral(target.Bpp, '.') + ".";
    // A Bpp of 0 would make the codec take the byte target instead.
    if (!target.ByBytes && static_cast<float>(target.Bpp) == 0.0f)
        return "The target in bits per pixel gives no bytes to compress into.";
    // The remaining checks, on the params and picture size, are left to the codec's own input
    // check.
    return CheckCompressInput(CompressParams(target), width, height);
}

Ratios ComputeRatios(const CompressTarget& target, int64_t pixels) {
    Ratios ratios;
    int64_t bytes;
    if (target.ByBytes) {
        bytes = target.Bytes;
        ratios.Label = Fixed(double(bytes) * 8.0 / double(pixels), 4) + " bpp";
    } else {
        // A bpp target gives pixels * bpp / 8 bytes, truncated: 262144 pixels at 0.5 bpp give
        // 16384 bytes.
        bytes = static_cast<int64_t>(double(pixels) * target.Bpp * 0.125);
        ratios.Label = std::to_string(bytes) + " bytes";
    }
    // The division is done in integers before the conversion: 2 * 262144 / 16384 = 32, halved to
    // 16 for a grey target. The YUV ratio is two thirds of it, about 21.33.
    double rgb = double(2 * pixels / bytes);
    if (!target.Color) rgb *= 0.5;
    ratios.Rgb = rgb;
    ratios.Yuv = rgb * 2.0 * 0.3333333333333333;
    return ratios;
}

std::string CompressedCaption(double mse) {
    return ErrorCaption("[Compressed]", mse);
}

CompressOutcome CompressPicture(const RgbPicture& rgb, const CompressTarget& target,
                                const std::string& streamFile) {
    CompressOutcome outcome;
    // The codec consumes this form, and decodes into its planes; the loss is measured against
    // the picture as loaded.
    cImage picture;
    YuvImageFromPicture(rgb, picture);
    // Fewer than three planes means the conversion could not allocate, and that is reported as
    // lack of memory.
    if (picture.PlaneCount() != 3)
        throw std::runtime_error("Not enough memory to compress the picture.");
    // hardware_concurrency may return 0, so at least one thread is used.
    const auto threads = static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
    // One picture each: buffers go as soon as they have served.
    cImageCompression decoder;
    // The decoder is declared outside the block so that it outlives the encoder: the encoder's
    // buffers are freed when the block ends, while the decoder keeps the words it took.
    decoder.Threads = threads;
    decoder.KeepBuffers = false;
    int32_t length = 0;
    {
        cImageCompression codec;
        codec.Params = CompressParams(target);
        codec.Threads = threads;
        codec.KeepBuffers = false;
        // Only the Compress call is timed. The integer milliseconds are the exact value truncated.
        outcome.CompressMsExact = MillisecondsOf([&] { codec.Compress(picture); });
        outcome.CompressMs = static_cast<int64_t>(outcome.CompressMsExact);
        if (!codec.CompressError.empty()) throw std::runtime_error(codec.CompressError);
        // A failed stream write does not stop the round trip: it is kept as StreamError, and the
        // decoded picture is still produced.
        if (!streamFile.empty() && !codec.WriteToFile(streamFile.c_str()))
            outcome.StreamError = NotWritten(streamFile);
        // The length is read before TakeWords moves the words to the decoder.
        length = codec.FileLength();
        // The stream alone goes on: the coding's own buffers are let go here.
        decoder.TakeWords(codec);
    }
    // The decoded picture overwrites the same image that was compressed, and the loss is then
    // measured against the loaded RGB picture.
    outcome.DecompressMsExact = MillisecondsOf([&] { decoder.Decompress(picture); });
    outcome.DecompressMs = static_cast<int64_t>(outcome.DecompressMsExact);
    if (!decoder.DecompressError.empty()) throw std::runtime_error(decoder.DecompressError);
    // Exactly `length` words are copied out before Allocate(0) lets the decoder's buffer go.
    outcome.Stream.assign(decoder.Words.get(), decoder.Words.get() + length);
    decoder.Allocate(0);

    // value() throws if the decoded picture cannot be measured against the original, so the
    // outcome always holds a measure.
    outcome.Measured = MeasurePicture(rgb, picture).value();
    outcome.Caption = CompressedCaption(outcome.Measured.MseYuv);
    outcome.Figures = DecodedFigures(outcome.Measured, target.Settings);
    outcome.Decoded = std::move(picture);
    return outcome;
}

std::vector<std::string> CompressTip(const std::string& pictureName, const std::string& typed,
                                     const std::string& label, const CompressTarget& target,
                                     const CompressOutcome& outcome) {
    std::vector<std::string> tip = {
        "Picture: " + pictureName,
        "Target: " + typed + " (" + label + "), " + (target.Color ? "colour" : "grey (luma only)") +
            (target.Settings == CodecSettings() ? "" : "; " + SettingsText(target.Settings)),
        "Compress time: " + std::to_string(outcome.CompressMs) +
            " ms, decompress time: " + std::to_string(outcome.DecompressMs) + " ms"};
    for (std::string& line : MeasureLines(outcome.Measured))
        tip.push_back(std::move(line));
    return tip;
}

void LoadStreamFileChecked(cImageCompression& codec, const std::string& path, int64_t maxPixels) {
    const std::string name = "the stream file \"" + ShownName(path) + "\"";
    // Paths that are not regular files are refused before the codec opens them, with the reason
    // found.
    if (std::string why = NotARegularFile(path); !why.empty())
        throw std::runtime_error("Cannot read " + name + ": " + why + ".");
    codec.MaxPixels = maxPixels;
    codec.Threads = static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
    codec.KeepBuffers = false;
    // A failed load is reported with the codec's decode message if it has one, and otherwise with
    // the system error from the read.
    if (!codec.LoadStreamFile(path.c_str())) {
        if (!codec.DecompressError.empty())
            throw std::runtime_error("Cannot decode " + name + ": " + codec.DecompressError);
        throw std::runtime_error("Cannot read " + name + ": " + std::strerror(errno) + ".");
    }
    // Word 0 and the header's three words; a shorter file holds no picture to decode.
    if (codec.FileWords < kMinBudgetWords)
        throw std::runtime_error("Cannot decode " + name + ": it holds " +
                                 std::to_string(codec.FileWords) + " whole words, fewer than the " +
                                 std::to_string(kMinBudgetWords) + " of a stream's header.");
}

std::string TruncatedNote(const cImageCompression& codec, const std::string& path,
                          const std::string& made) {
    // Empty unless the file holds fewer words than the header expects; `made` ends the note with
    // what was done with the words there.
    if (codec.FileWords >= codec.ExpectedWords) return {};
    return "The stream file \"" + ShownName(path) + "\" is truncated: it holds " +
           std::to_string(codec.FileWords) + " of its " + std::to_string(codec.ExpectedWords) +
           " words; " + made;
}

std::string OverlongNote(const cImageCompression& codec, const std::string& path) {
    // Empty unless the file holds more words than its word 0 counts.
    if (codec.FileWords <= codec.CountedWords) return {};
    return "The stream file \"" + ShownName(path) + "\" holds " + std::to_string(codec.FileWords) +
           " words, more than the " + std::to_string(codec.CountedWords) +
           " that its word 0 counts; the words after those are not read.";
}

namespace {

// DecodeStreamFile of the stream file at `path`, loaded into `codec`.
DecodedStream DecodeLoadedStream(cImageCompression& codec, const std::string& path,
                                 std::optional<int64_t> prefixWords) {
    const std::string name = "the stream file \"" + ShownName(path) + "\"";
    if (prefixWords) {
        const int64_t words = *prefixWords;
        // A prefix must cover at least the header and no more than the file holds: with 1000 words
        // in the file, 1001 is refused.
        if (words < kMinBudgetWords || words > codec.FileWords)
            throw std::runtime_error("Cannot decode the first " + std::to_string(words) +
                                     " words of " + name + ": a prefix is from " +
                                     std::to_string(kMinBudgetWords) + " to the " +
                                     std::to_string(codec.FileWords) + " words it holds.");
        // Words past those its passes can read change nothing.
        if (words < codec.Capacity) {
            // The prefix is copied out of the codec's own buffer into a separate vector before
            // LoadWords is handed it.
            const std::vector<uint32_t> prefix(codec.Words.get(), codec.Words.get() + words);
            if (!codec.LoadWords(prefix.data(), static_cast<int32_t>(words)))
                throw std::runtime_error("Not enough memory to decode " + name + ".");
        }
    }
    DecodedStream stream;
    codec.Decompress(stream.Picture);
    if (!codec.DecompressError.empty())
        throw std::runtime_error("Cannot decode " + name + ": " + codec.DecompressError);
    stream.Params = codec.Params;
    // Any prefix of a stream decodes, to the picture of a smaller budget: a cut file is
    // decoded from what is there, and says so; so does a file with words after its stream.
    if (!prefixWords) {
        stream.Truncated = TruncatedNote(codec, path, "the picture is decoded from those.");
        stream.Overlong = OverlongNote(codec, path);
    }
    return stream;
}

} // namespace

DecodedStream DecodeStreamFile(const std::string& path, int64_t maxPixels,
                               std::optional<int64_t> prefixWords) {
    cImageCompression codec;
    // Every check and the load happen before any decoding, so a file that is not a stream never
    // reaches Decompress.
    LoadStreamFileChecked(codec, path, maxPixels);
    return DecodeLoadedStream(codec, path, prefixWords);
}

PageResult OpenStreamPage(const std::string& path, const RgbPicture& working) {
    cImageCompression codec;
    // Opening a stream page always uses the program's picture limit, kMaxPictureSamples.
    LoadStreamFileChecked(codec, path, kMaxPictureSamples);
    PageResult page;
    // Taken before decoding, which lets the codec's words go.
    page.Stream.assign(codec.Words.get(), codec.Words.get() + codec.Capacity);
    DecodedStream stream = DecodeLoadedStream(codec, path, std::nullopt);
    // The measure is against the working picture and may be absent, in which case the caption
    // names the file instead of giving the error.
    page.Measured = MeasurePicture(working, stream.Picture);
    const std::filesystem::path file(path);
    page.Caption = page.Measured ? CompressedCaption(page.Measured->MseYuv)
                                 : "[Compressed]: " + ShownName(file.filename().string());
    const CodecParams& header = stream.Params;
    // If the absolute path cannot be formed, the error is ignored and the path that results is
    // shown as it is.
    std::error_code ignored;
    page.Tip = {"Stream file: " + ShownName(std::filesystem::absolute(file, ignored).string()),
                "Picture: " + std::to_string(stream.Picture.Width) + " x " +
                    std::to_string(stream.Picture.Height),
                "Color: " + std::to_string(header.Color) + " (" +
                    (header.Color ? "Y, U and V" : "Y only") + ")",
                "ChromaShift: " + std::to_string(header.ChromaShift),
                "Levels: " + std::to_string(header.Levels),
                "SigLimit: " + std::to_string(header.SigLimit),
                "Partition: " + std::to_string(header.Partition)};
    if (page.Measured) {
        page.Figures = MeasureText(*page.Measured);
        for (std::string& line : MeasureLines(*page.Measured))
            page.Tip.push_back(std::move(line));
    }
    // A file is either cut short or longer than its stream, never both.
    page.Note = stream.Truncated.empty() ? std::move(stream.Overlong) : std::move(stream.Truncated);
    if (!page.Note.empty()) page.Tip.push_back(page.Note);
    page.Picture = std::move(stream.Picture);
    return page;
}

PrefixOutcome DecodePrefix(cPrefixDecoder& decoder, cPrefixDecoder& mapper, int32_t words,
                           const RgbPicture& reference) {
    PrefixOutcome outcome;
    outcome.Words = words;
    // On a failed decode, only the word count and the decoder's error are returned, with no
    // measure or details.
    if (!decoder.Decode(words, outcome.Picture)) {
        outcome.Error = decoder.Error;
        return outcome;
    }
    outcome.Measured = MeasurePicture(reference, outcome.Picture);
    // A second decoder, the mapper, locates where the cut falls, so the decoder that makes the
    // picture is used only for decoding.
    const StreamMap map = mapper.Map(words);
    const StreamCut& cut = map.Cut;
    std::string where = "every pass whole";
    if (cut.Inside)
        where = "cut in pass " + std::to_string(cut.Pass) + ", band " +
                BandLabel(map.BandAt(cut.Plane, cut.Band)) + ", bit plane " +
                std::to_string(cut.BitPlane) + ", " + PassKindName(cut.Kind) + " bits";
    const double pixels = double(outcome.Picture.PlaneSamples());
    // Words are 32-bit, so bytes are 4 * words (in 64 bits against overflow), and bpp is 32 *
    // words over one plane's samples: 1000 words on 512 x 512 give 4000 bytes, 0.1221 bpp.
    outcome.Details = std::to_string(4 * int64_t(words)) + " bytes, " +
                      Fixed(32.0 * words / pixels, 4) + " bpp; " + where;
    if (outcome.Measured) {
        const CodecParams& header = decoder.Params();
        outcome.Caption = CompressedCaption(outcome.Measured->MseYuv);
        // The settings come from the stream's header, so the figures name them whenever they
        // differ from the defaults.
        outcome.Figures = DecodedFigures(*outcome.Measured,
                                         {header.Levels, header.ChromaShift, header.Partition});
        outcome.Details += "\n" + outcome.Figures;
    }
    return outcome;
}

PrefixOutcome DecodePrefix(const std::vector<uint32_t>& stream, int32_t words,
                           const RgbPicture& reference) {
    const auto length = static_cast<int32_t>(stream.size());
    cPrefixDecoder decoder, mapper;
    // The mapper is opened only if the decoder opened. The error reported is the decoder's, or
    // else the mapper's.
    if (!decoder.Open(stream.data(), length) || !mapper.Open(stream.data(), length)) {
        PrefixOutcome outcome;
        outcome.Words = words;
        outcome.Error = decoder.Error.empty() ? mapper.Error : decoder.Error;
        return outcome;
    }
    return DecodePrefix(decoder, mapper, words, reference);
}

StreamMap PrefixMap(const std::vector<uint32_t>& stream, int32_t words) {
    cPrefixDecoder mapper;
    // Opens its own mapper on the stream and maps the cut at `words`; no picture is decoded.
    mapper.Open(stream.data(), static_cast<int32_t>(stream.size()));
    return mapper.Map(words);
}

std::string SettingsText(const CodecSettings& settings) {
    std::string text = "Levels ";
    text += std::to_string(settings.Levels);
    text += ", ChromaShift ";
    text += std::to_string(settings.ChromaShift);
    text += ", Partition ";
    text += std::to_string(settings.Partition);
    return text;
}

// Parses a list such as "1-8,10" into 1, 2, ..., 8, 10. Any bad item rejects the whole text with
// the same message.
std::vector<int32_t> IntegerList(std::string_view text, const char* what) {
    std::vector<int32_t> values;
    const auto refuse = [&] {
        return std::runtime_error("The " + std::string(what) + " \"" + std::string(text) +
                                  "\" are not whole numbers and ranges such as 1-8,10.");
    };
    size_t at = 0;
    // Runs while `at` <= size, so the item after the last comma, or an empty text, is still
    // parsed.
    while (at <= text.size()) {
        const size_t comma = std::min(text.find(',', at), text.size());
        const std::string_view item = text.substr(at, comma - at);
        // The range's dash is the first one after the first character.
        const size_t dash = item.find('-', 1);
        const auto first = ParseInteger(item.substr(0, dash));
        const auto last =
            dash == std::string_view::npos ? first : ParseInteger(item.substr(dash + 1));
        // A reversed range, or one spanning more than 256 values, is refused; this keeps a typo
        // from producing a huge list.
        if (!first || !last || *last < *first || int64_t(*last) - *first > 255) throw refuse();
        for (int64_t value = *first; value <= *last; ++value)
            values.push_back(int32_t(value));
        at = comma + 1;
    }
    return values;
}

std::vector<CodecSettings> SettingsCombinations(std::string_view levels, std::string_view shifts,
                                                std::string_view partitions) {
    // Each list is parsed, and may throw, before any combination is built.
    return SettingsCombinations(IntegerList(levels, "levels"), IntegerList(shifts, "chroma shifts"),
                                IntegerList(partitions, "partitions"));
}

std::vector<CodecSettings> SettingsCombinations(const std::vector<int32_t>& levels,
                                                const std::vector<int32_t>& shifts,
                                                const std::vector<int32_t>& partitions) {
    // The loops nest with levels outermost and partitions innermost: 2 levels, 3 shifts and 1
    // partition give 6 settings. Any empty list gives none.
    std::vector<CodecSettings> all;
    for (int32_t level : levels)
        for (int32_t shift : shifts)
            for (int32_t partition : partitions)
                all.push_back({level, shift, partition});
    return all;
}

std::string DecodedFigures(const Measure& measure, const CodecSettings& settings) {
    const std::string measures = MeasureText(measure);
    // The settings are named before the measures only when they differ from the defaults.
    return settings == CodecSettings() ? measures : SettingsText(settings) + "; " + measures;
}

SettingsLayout DescribeSettings(const CodecSettings& settings, bool color, int32_t width,
                                int32_t height) {
    CompressTarget target;
    target.Color = color;
    target.Settings = settings;
    // A target every picture holds: only the settings and the size are in question.
    target.ByBytes = true;
    // 1 << 20 is 1,048,576 bytes.
    target.Bytes = 1 << 20;
    SettingsLayout layout;
    // A non-empty check text means the settings or the size are refused; the layout stays invalid
    // and the text is the reason.
    layout.Text = CheckCompressInput(CompressParams(target), width, height);
    if (!layout.Text.empty()) return layout;
    layout.Valid = true;
    const auto size = [](int32_t w, int32_t h) {
        return std::to_string(w) + " x " + std::to_string(h);
    };
    // The chroma width is rounded up: width 101 gives 51.
    const int32_t halfWidth = (width + 1) / 2;
    if (settings.Partition > 0) {
        const BlockGrid grid = BlockGridOf(width, halfWidth, height, settings.Partition);
        const int32_t last = grid.Side - 1;
        layout.Text = "A grid of " + size(grid.Side, grid.Side) +
                      " blocks, each a band: " + std::to_string(grid.Side * grid.Side) +
                      " bands a plane, of " + size(grid.BlockW, grid.BlockH) + " (chroma " +
                      size(grid.BlockWc, grid.BlockH) + "); the last column is " +
                      std::to_string(width - grid.BlockW * last) + " wide and the last row " +
                      std::to_string(height - grid.BlockH * last) + " high.";
        return layout;
    }
    // The dyadic depth is the sum of Levels and Partition.
    const int32_t levels = settings.Levels + settings.Partition;
    const std::vector<SubBand> bands = PyramidBands(width, height, levels);
    // The first band is taken as the coarsest and the last as the finest; a single band is named
    // once.
    const BandRect& coarsest = bands.front().Rect;
    const BandRect& finest = bands.back().Rect;
    layout.Text =
        "Dyadic over " + std::to_string(levels) + " level" + (levels == 1 ? "" : "s") +
        ", a band a subband: " + std::to_string(bands.size()) + " bands a plane, from " +
        bands.front().Name + " of " + size(coarsest.Width, coarsest.Height) +
        (bands.size() > 1 ? " to " + bands.back().Name + " of " + size(finest.Width, finest.Height)
                          : std::string()) +
        " (chroma half as wide).";
    return layout;
}

int32_t StepsFromText(const std::string& text) {
    // Text that is not a whole number falls back to 3 steps.
    return ParseInteger(text).value_or(3);
}

std::string CheckSteps(int32_t steps) {
    // Only the upper bound is checked here; an empty result means the count is accepted.
    if (steps > 16)
        return "The number of steps must be at most 16: no picture can be halved further.";
    return {};
}

TransformOutcome TransformPicture(const cImage& yuv, int tag, int32_t steps,
                                  const std::string& buttonCaption, const std::string& dumpFile) {
    cDaubechies_9_7 daubechies97;
    cDaubechies4 daubechies4;
    cWavelet_4_4_128 wavelet44;
    cWavelet* filters[] = {&wavelet44, &daubechies4, &daubechies97};
    // Tags 1, 2 and 3 index the filters in the order 4/4, Daubechies 4, Daubechies 9/7, and the
    // tag is checked before it is used as an index.
    if (tag < 1 || tag > 3) throw std::runtime_error("Error: TransformClick()");

    TransformOutcome outcome;
    cImage& coefficients = outcome.Coefficients;
    coefficients.Assign(yuv);
    // A copy with fewer planes than its source means Assign could not allocate.
    if (coefficients.PlaneCount() != yuv.PlaneCount())
        throw std::runtime_error("Not enough memory to transform the picture.");
    bool transformed = false;
    outcome.MsExact =
        MillisecondsOf([&] { transformed = filters[tag - 1]->ForwardImage(coefficients, steps); });
    if (!transformed) throw std::runtime_error("Not enough memory to transform the picture.");
    outcome.Ms = static_cast<int64_t>(outcome.MsExact);
    // A failed coefficient dump does not fail the transform; it is kept as DumpError.
    if (!dumpFile.empty() && !coefficients.WriteCoefficients(dumpFile.c_str(), steps))
        outcome.DumpError = NotWritten(dumpFile);
    outcome.Caption = "[WT, " + buttonCaption + "]: Steps = " + std::to_string(steps);
    return outcome;
}

std::vector<std::string> TransformTip(const std::string& pictureName,
                                      const std::string& buttonCaption, int32_t steps,
                                      const TransformOutcome& outcome) {
    std::vector<std::string> tip = {"Picture: " + pictureName, "Filter: " + buttonCaption + ", " +
                                                                   std::to_string(steps) +
                                                                   " step(s), all three planes"};
    // Past a 1 x 1 low band a step splits nothing more.
    const cImage& planes = outcome.Coefficients;
    // SplitLevels gives how many of the steps still split the picture at this size.
    const int32_t split = SplitLevels(planes.Width, planes.Height, steps);
    if (split < steps)
        tip.push_back("Only " + std::to_string(split) + " of them split the " +
                      std::to_string(planes.Width) + " x " + std::to_string(planes.Height) +
                      " picture: the rest ran on its 1 x 1 low band.");
    tip.push_back("Transform time: " + std::to_string(outcome.Ms) + " ms");
    return tip;
}
