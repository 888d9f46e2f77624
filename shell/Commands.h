// The steps of the program's commands, shared by the desktop program and the command-line
// tool: each takes planar images and parameters and returns what the command shows.
// Errors that end a command are thrown as std::runtime_error with a text for the user.
#pragma once

#include "codec/CodecParams.h"
#include "codec/ImageCompression.h"
#include "codec/PrefixDecoder.h"
#include "image/Image.h"
#include "image/Measure.h"
#include "image/RgbPicture.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The measure as a reader sees it: "PSNR: YUV 35.12 dB, RGB 33.90 dB, Y 36.50 dB" and
// "SSIM: RGB 0.9512, Y 0.9601; MS-SSIM: Y 0.9870", a measure not defined for the picture's
// size given as "n/a".
std::vector<std::string> MeasureLines(const Measure& measure);
// The same on one line, for a bar.
std::string MeasureText(const Measure& measure);

// What a result page shows, as a value: the faces only place and show it.
struct PageResult {
    // In YUV form (PictureFromImage renders it), or the coefficients of a transform.
    cImage Picture;
    // The page's caption.
    std::string Caption;
    // Against the working picture; none when the page is not a picture of it.
    std::optional<Measure> Measured;
    // The measures as the bar under the page shows them; empty without a measure.
    std::string Figures;
    // The page's tip, a line each.
    std::vector<std::string> Tip;
    // A sentence shown once the page is there (a file not written, a stream cut short); empty
    // when there is nothing to say.
    std::string Note;
    // The words of the stream the picture was decoded from, for the page's progressive slider;
    // empty for a page of no stream.
    std::vector<uint32_t> Stream;
};

// The colour round trip of a picture from the file `pictureName`: the picture converted to
// YUV 4:2:2, captioned with the RMSE and PSNR of its rendering against the picture. Nothing
// for a picture without pixels, which has no error to measure.
std::optional<PageResult> RoundTrip(const RgbPicture& picture, const std::string& pictureName);

// "Levels 3, ChromaShift 1, Partition 0", as the header's fields are named.
std::string SettingsText(const CodecSettings& settings);
// The bar's figures of a decoded picture: the settings of its stream when they are not the
// Compress command's, then its measures, on one line.
std::string DecodedFigures(const Measure& measure, const CodecSettings& settings);

// The whole numbers of a list of numbers and ranges from a smaller number to a larger, "1-3,5"
// as 1, 2, 3, 5: a negative number stands alone ("-2") or starts a range ("-2-1"); a range
// spans at most 256 numbers. A text that is not such a list (an empty one, an empty item)
// throws std::runtime_error naming it as `what`, such as "levels".
std::vector<int32_t> IntegerList(std::string_view text, const char* what);
// Every combination of the levels, chroma shifts and partitions typed as lists of whole numbers
// and ranges from a smaller number to a larger ("1-8", "0,1", "1-3,5", "-2-0"), levels slowest;
// a text that is not such a list throws std::runtime_error naming it.
std::vector<CodecSettings> SettingsCombinations(std::string_view levels, std::string_view shifts,
                                                std::string_view partitions);
// Every combination of the values, levels slowest.
std::vector<CodecSettings> SettingsCombinations(const std::vector<int32_t>& levels,
                                                const std::vector<int32_t>& shifts,
                                                const std::vector<int32_t>& partitions);

// What the settings give on a picture of that size, for a user choosing them: the layout, its
// bands a plane and their sizes, in one or two sentences; or, when a stream cannot take them
// for that picture, why not (Valid false).
struct SettingsLayout {
    bool Valid = false;
    std::string Text;
};
SettingsLayout DescribeSettings(const CodecSettings& settings, bool color, int32_t width,
                                int32_t height);

// The compression target as typed: bits per pixel, or bytes when ByBytes; with the settings
// the stream is coded with.
struct CompressTarget {
    bool ByBytes = false;
    double Bpp = 0.0;
    int32_t Bytes = 0;
    bool Color = true;
    CodecSettings Settings;
};

// The Compress command's targets read from the texts as typed: bits per pixel as a decimal
// number (with the user's decimal point, "." or ","), bytes as a whole number. A text that is
// not one throws std::runtime_error naming the target and quoting the text.
double BppFromText(std::string_view text, char userDecimalPoint);
int32_t BytesFromText(std::string_view text);

// The codec parameters of the Compress command: the target, colour switch and settings as
// given, SigLimit 1.
CodecParams CompressParams(const CompressTarget& target);

// Why a picture of that size cannot be compressed to the target; empty when it can.
std::string CheckCompress(const CompressTarget& target, int32_t width, int32_t height);

// What a target accepted by CheckCompress implies for a picture of `pixels` pixels: the size
// label ("3276 bytes" or "0.0610 bpp") and the RGB and YUV compression ratios, taken at 2 bytes
// per pixel.
struct Ratios {
    std::string Label;
    double Rgb = 0.0;
    double Yuv = 0.0;
};
Ratios ComputeRatios(const CompressTarget& target, int64_t pixels);

struct CompressOutcome {
    // Times of Compress and Decompress alone: whole milliseconds as shown, and exact.
    int64_t CompressMs = 0;
    int64_t DecompressMs = 0;
    double CompressMsExact = 0.0;
    double DecompressMsExact = 0.0;
    // "[Compressed]: RMSE = ..., PSNR = ...", measured in YUV against the picture before coding.
    std::string Caption;
    // The decoded picture against the picture as loaded; MseYuv is the caption's.
    Measure Measured;
    // The bar's figures: DecodedFigures of the measure and the target's settings.
    std::string Figures;
    // The decoded picture, in YUV form (PictureFromImage renders it).
    cImage Decoded;
    // Why the stream file was not written completely; empty when it was.
    std::string StreamError;
    // The stream's words, as the stream file holds them.
    std::vector<uint32_t> Stream;
};

// "[Compressed]: RMSE = ..., PSNR = ..." for that mean squared error.
std::string CompressedCaption(double mse);

// Compress a picture to the target (checked beforehand with CheckCompress), write the stream
// to `streamFile` (unless it is empty: the outcome's Stream holds it either way), decode it
// again from memory and measure the loss.
CompressOutcome CompressPicture(const RgbPicture& picture, const CompressTarget& target,
                                const std::string& streamFile);
// The tip of a compressed page: the picture's file, the target as typed with what it gives
// (`label`), colour or grey, the times and the measures.
std::vector<std::string> CompressTip(const std::string& pictureName, const std::string& typed,
                                     const std::string& label, const CompressTarget& target,
                                     const CompressOutcome& outcome);

// A stream file decoded: the picture in YUV form and the header fields it was coded with (the
// targets are not part of the header: Bpp and Bytes stay 0).
struct DecodedStream {
    cImage Picture;
    CodecParams Params;
    // When the file holds fewer words than its stream: one sentence saying so; else empty.
    std::string Truncated;
    // When the file holds more words than its word 0 counts, which are not read: one sentence
    // saying so; else empty.
    std::string Overlong;
};

// Decode the stream file at `path` (bytes as the file system names it). Its header is checked
// before the rest is read, and a header describing more than maxPixels pixels is refused
// before anything is allocated: a 16-byte file may describe a 16384 x 16384 picture, whose
// decoding takes about 1.1 GiB. Anything but a regular file, a file that cannot be read, one
// shorter than a stream's header, or a header that is refused throw std::runtime_error naming
// the file. A file cut short decodes from what it holds, and words after those that its word 0
// counts are not read; both say so. With prefixWords only the file's first prefixWords words
// are decoded (kMinBudgetWords up to the words it holds, or a std::runtime_error says why
// not), and neither is remarked on.
DecodedStream DecodeStreamFile(const std::string& path, int64_t maxPixels = kMaxPictureSamples,
                               std::optional<int64_t> prefixWords = std::nullopt);

// Load the stream file at `path` into the codec as DecodeStreamFile does, with its checks and
// refusals: the codec then holds the words that its passes read, FileWords, ExpectedWords and
// CountedWords.
void LoadStreamFileChecked(cImageCompression& codec, const std::string& path, int64_t maxPixels);

// The sentence that tells of a stream file, loaded by LoadStreamFileChecked, that was cut
// short: "The stream file "<path>" is truncated: it holds 7 of its 25 words; " and `made`
// ("the picture is decoded from those."); empty for a file that was not.
std::string TruncatedNote(const cImageCompression& codec, const std::string& path,
                          const std::string& made);
// The sentence that tells of one that holds more words than its word 0 counts: "The stream
// file "<path>" holds 1054 words, more than the 30 that its word 0 counts; the words after
// those are not read."; empty for a file that does not.
std::string OverlongNote(const cImageCompression& codec, const std::string& path);

// A stream file decoded into a result page, as DecodeStreamFile decodes it (and refuses what it
// refuses). Measured against the working picture when it has the stream's size, with the
// Compress command's caption; otherwise "[Compressed]: " and the file's name. The tip holds the
// file and its header's fields; a file cut short, or one with words after its stream, says so
// in the note and the tip's last line. The page keeps the words of the stream that its passes
// read.
PageResult OpenStreamPage(const std::string& path, const RgbPicture& working);

// A rectangle of two pictures of the same size set against each other: a region a user drew.
struct RegionOutcome {
    // The rectangle clipped to the pictures; empty when nothing of it lies inside.
    int32_t X = 0, Y = 0, Width = 0, Height = 0;
    // The region of `result` measured against that of `reference`: SSIM where the region is
    // 11 x 11 or larger.
    std::optional<Measure> Measured;
    PictureHistograms Reference, Result;
    // "Region 40 x 30 at 10, 20: PSNR YUV ..., RGB ..., Y ...; SSIM ...", or why none.
    std::string Text;
};
// The region of both pictures; pictures of different sizes give no measure, and say so.
RegionOutcome MeasureRegion(const RgbPicture& reference, const RgbPicture& result, int32_t x,
                            int32_t y, int32_t width, int32_t height);

// A prefix of a stream decoded and measured: the progressive slider's and the
// Rate-Distortion page's pictures.
struct PrefixOutcome {
    int32_t Words = 0;
    // The decoded picture in YUV form, its measure and the Compress command's caption for it.
    cImage Picture;
    std::optional<Measure> Measured;
    std::string Caption;
    // The bar's figures: DecodedFigures of the measure and the settings of the stream's header.
    std::string Figures;
    // "... bytes, ... bpp; <where the cut falls>", then the figures on a line of their own.
    std::string Details;
    // Why the prefix was not decoded; empty when it was.
    std::string Error;
};
// Decode the first `words` words with `decoder` (opened on the stream), find where the cut
// falls with `mapper` (opened on the same stream) and measure the picture against `reference`
// when it has the picture's size (no measure, caption or figures otherwise).
PrefixOutcome DecodePrefix(cPrefixDecoder& decoder, cPrefixDecoder& mapper, int32_t words,
                           const RgbPicture& reference);
// The same with decoders of its own, opened on the stream's words.
PrefixOutcome DecodePrefix(const std::vector<uint32_t>& stream, int32_t words,
                           const RgbPicture& reference);
// Where the bits of the stream's first `words` words go.
StreamMap PrefixMap(const std::vector<uint32_t>& stream, int32_t words);

// The three transforms of the Transform command, by the tag of their button.
struct FilterChoice {
    int Tag;
    const char* Caption; // the button's caption, shown in the page caption
    const char* Name;    // the command-line tool's name for it
};
inline constexpr FilterChoice kFilters[] = {
    {1, "Wavelet 4/4", "4/4"},
    {2, "Daubechies 4", "d4"},
    {3, "Daubechies 9/7", "9/7"},
};

// The steps text read as an integer, or 3 when it is not one.
int32_t StepsFromText(const std::string& text);
// Why a number of steps is refused; empty when it is accepted. More than 16 levels cannot
// halve any picture further, and only make the dump grow without bound.
std::string CheckSteps(int32_t steps);

struct TransformOutcome {
    int64_t Ms = 0;
    double MsExact = 0.0;
    // "[WT, <button caption>]: Steps = <steps>"
    std::string Caption;
    // The coefficient planes in YUV form; rendered as if they were Y, U and V samples they
    // show the subband layout of all three planes.
    cImage Coefficients;
    // Why the dump file was not written completely; empty when it was.
    std::string DumpError;
};

// The tip of a transform page: the picture's file, the filter, the levels and the time.
std::vector<std::string> TransformTip(const std::string& pictureName,
                                      const std::string& buttonCaption, int32_t steps,
                                      const TransformOutcome& outcome);

// Transform a copy of the YUV picture with the filter of `tag` over `steps` levels, and write
// the coefficient dump to `dumpFile` (unless it is empty: the outcome's Coefficients write it
// with cImage::WriteCoefficients). A tag other than 1, 2 or 3 throws "Error: TransformClick()".
TransformOutcome TransformPicture(const cImage& yuv, int tag, int32_t steps,
                                  const std::string& buttonCaption, const std::string& dumpFile);
