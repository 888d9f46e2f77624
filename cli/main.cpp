// wavelet-cli: the desktop program's commands for scripts and batch work.
#include "cli/BdCommand.h"
#include "cli/RdCommands.h"
#include "cli/Subcommands.h"
#include "shell/Commands.h"
#include "shell/Files.h"
#include "shell/Version.h"

#include <CLI/CLI.hpp>
#include <QGuiApplication>
#include <QtGlobal>
#include <csignal>
#include <malloc.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Exit statuses: 1 for input or output that ends a command, 2 for a command line the parser
// refuses, and 0 from Finish when everything succeeded.
constexpr int kBadInput = 1;
constexpr int kUsage = 2;

// One line on standard error, whatever the parser or the file system put in the message.
void Tell(const std::string& message) {
    // Every newline becomes a space, so a message from any source is one line. Standard output is
    // flushed first, so results printed before the error come before it.
    std::string line = message;
    std::replace(line.begin(), line.end(), '\n', ' ');
    std::cout.flush();
    std::cerr << "wavelet-cli: " << line << std::endl;
}

// Returns status, so a caller can write return Fail(...).
int Fail(const std::string& why, int status) {
    Tell(why);
    return status;
}

// A failed flush of standard output, such as a full disk or a closed pipe, is reported alone as
// status 1, and the output failures are not listed. Otherwise each failure is one line, and any
// failure makes the status 1.
int Finish(const std::vector<std::string>& failures) {
    if (!std::cout.flush()) return Fail("Cannot write the results to standard output.", kBadInput);
    for (const std::string& why : failures)
        Fail(why, kBadInput);
    return failures.empty() ? 0 : kBadInput;
}

// The program's --help footer, after kPictureFiles. It states the statuses that Finish, Fail and
// the parse error path return.
const char* const kExitStatuses =
    "Exit status: 0 when everything was done; 1 for bad input (a missing, unreadable or damaged "
    "picture or stream file, a number that is not a number, a target the stream cannot hold, an "
    "output refused (one naming an input or another output, a file its owner may not write, a "
    "folder that is not there), a file that could not be written); 2 for usage errors. Errors "
    "are one line on standard error, starting with \"wavelet-cli: \". Numbers take \".\" as the "
    "decimal point whatever the locale (and read \",\" as one too); whole numbers are decimal "
    "digits (\"010\" is ten, \"0x10\" is refused), and an empty value is refused.";

// Each subcommand's footer, shown under its options in its --help. Its example lines show the
// layout its output takes.
const char* const kRoundTripOutput =
    "Prints the caption of the colour round trip (the picture converted to YUV 4:2:2 and back "
    "to RGB), as the desktop program shows it:\n"
    "  [YUV]: RMSE = 1.23, PSNR = 46.31";

const char* const kCompareOutput =
    "Measures PICTURE against REFERENCE, two pictures of the same size, and prints:\n"
    "  MSE: YUV 12.3456, RGB 15.2345, Y 9.8765\n"
    "  PSNR: YUV 37.22 dB, RGB 36.30 dB, Y 38.18 dB\n"
    "  SSIM: RGB 0.9512, Y 0.9601; MS-SSIM: Y 0.9870\n"
    "YUV is the 4:2:2 form of both pictures, all three planes; Y its luma alone; RGB the "
    "pictures as they are. SSIM uses an 11 x 11 Gaussian window (sigma 1.5) over the positions "
    "where the whole window lies inside the picture; in RGB it is the mean of R's, G's and B's. "
    "MS-SSIM takes five scales of Y. A picture with a side under 11 (for MS-SSIM, under 11 at "
    "the fifth scale: under 161 pixels) has no SSIM: \"n/a\". With --json, one JSON object with "
    "the "
    "keys \"mse_yuv\", \"psnr_yuv\", \"mse_rgb\", \"psnr_rgb\", \"mse_y\", \"psnr_y\", "
    "\"ssim_rgb\", \"ssim_y\" and \"ms_ssim_y\" (null where not defined).";

const char* const kCompressOutput =
    "Codes the picture as the desktop program's Compress command does (ChromaShift 0, Levels 5, "
    "SigLimit 1, Partition 0, unless --levels, --chroma-shift or --partition say otherwise), "
    "writes the stream file, decodes the stream again from memory and prints one item per "
    "line:\n"
    "  3276 bytes                        the target in bytes for --bpp (\"0.0610 bpp\" for "
    "--bytes)\n"
    "  RGB compressed: 160               the RGB ratio the target implies (up to 15 significant "
    "digits)\n"
    "  YUV compressed: 106.666666666667  the YUV ratio, two thirds of it\n"
    "  Compress time [ms]: 12            whole milliseconds of the coding alone\n"
    "  Decompress time [ms]: 9           whole milliseconds of the decoding alone\n"
    "  [Compressed]: RMSE = 5.12, PSNR = 33.94\n"
    "  Settings: Levels 3, ChromaShift 1, Partition 0   only when not the Compress command's\n"
    "Levels are 0 to 15, the chroma shift 0 to 7 (chroma starts at 2^S times luma's "
    "thresholds), the partition -128 to 127: 0 and below the dyadic layout of Levels + "
    "Partition levels, above 0 a block grid of that many blocks a side, no more than the "
    "picture's shorter side. Settings the picture cannot take are refused, saying what would "
    "work, and nothing is written.\n"
    "With --json, one JSON object on one line instead, with the keys \"label\" (text), "
    "\"ratio_rgb\", \"ratio_yuv\" (numbers as above), \"compress_ms\", \"decompress_ms\" "
    "(fractional milliseconds), \"rmse\", \"psnr\" (unrounded), \"caption\", every measure of "
    "the decoded picture against the picture as compare names them (\"mse_yuv\" to "
    "\"ms_ssim_y\"), \"stream\" (the stream file's name) and \"decoded\" (the decoded "
    "picture's name, or null), \"levels\", \"chroma_shift\" and \"partition\".\n"
    "When the stream file or the decoded picture cannot be written, the results are printed "
    "first and the failure is reported after them; neither file is then written.";

const char* const kDecompressOutput =
    "Decodes a stream file written by wavelet-cli or by the desktop program and writes the "
    "decoded picture. Prints nothing; a file cut short is decoded from the words it holds (any "
    "prefix of a stream is a stream of a smaller budget), and one line on standard error says "
    "so. The header is checked before the rest of the file is read. A damaged or hostile file "
    "gives a picture or a one-line error. A stream of 16 bytes may describe a picture of up to "
    "16384 x 16384 pixels, whose decoding takes about 2 GiB of memory: for streams from "
    "elsewhere, --max-pixels sets a lower limit. --words N (or --bytes N, whole words of it) "
    "decodes only the first N words of the file, from 4 to the words it holds: the picture of "
    "that smaller budget.";

const char* const kRdOutput =
    "Codes each picture once for each series of ours, in colour unless --gray, with the Compress "
    "command's parameters at the largest target (--to, 8 bits per pixel unless given), and "
    "measures the stream cut "
    "at --points lengths spaced evenly in log bits per pixel from the smallest legal target "
    "(or --from) to the whole stream; JPEG (libjpeg-turbo, 4:2:2) at --points qualities from 1 "
    "to 100, and JPEG 2000 (OpenJPEG, CDF 9/7 over 5 levels, one layer) at our byte targets, "
    "are decoded and measured by the same code. Prints CSV (or writes it to --csv FILE): the "
    "header line\n"
    "  picture,coder,setting,bytes,bpp,mse_yuv,psnr_yuv,mse_rgb,psnr_rgb,psnr_y,ssim_rgb,ssim_y,"
    "ms_ssim_y\n"
    "then one row per picture, coder (wavelet, jpeg, jpeg2000) and point, by increasing bytes. "
    "--levels, --chroma-shift and --partition each take one word, a comma list of numbers and "
    "ranges such as 3, 1-8 or 1-3,5 (5, 0 and 0 unless given), as does --peers of names: one "
    "series of ours for each combination, levels first, then chroma shift, then partition, each "
    "coded once and cut at the sweep's points (JPEG 2000 takes the first series' byte "
    "targets). The coder of a series other than the Compress command's settings is "
    "wavelet/L<levels>/S<shift>/P<partition>, such as wavelet/L3/S1/P0, which bd takes as its "
    "anchor or compares like any coder. Settings a picture cannot take are refused as compress "
    "refuses them, and nothing is printed. "
    "setting is our stream's words, JPEG's quality or JPEG 2000's ratio; the measures are in "
    "YUV 4:2:2 (as the \"[Compressed]\" caption), in RGB against the picture as loaded, and "
    "on Y alone, then SSIM in RGB and on Y and MS-SSIM on Y (empty where the picture's size "
    "defines none). With --json, one JSON object per row and line, with the same keys (null for "
    "an SSIM not defined). --plot "
    "draws PSNR in YUV against bits per pixel (log) for every picture and series, as SVG for a "
    "name ending in \".svg\", else as a picture in the format of its extension. Several "
    "pictures are swept on all cores, one a core; a picture alone has every core, its series "
    "and the peers' points side by side. A progress bar goes to standard error when it is a "
    "terminal.";

const char* const kStatsOutput =
    "Reads a stream file as decompress does and prints its header's fields and where its bits "
    "go: word 0, the header, the bits of each kind (refinement bits, significance flags, "
    "run-length codes), of each bit plane and of each band of each plane (refinement, "
    "significance, run-length, total), the unused bits after the last one read, and the cut: "
    "the pass, band, bit plane and kind of bits where the stream ends, or none when every pass "
    "was read whole. With --json, one JSON object per line: the stream's (with the keys width, "
    "height, colour, chroma_shift, levels, significance_limit, partition, file_words, "
    "expected_words, words, word0_bits, header_bits, refinement_bits, significance_bits, "
    "run_length_bits, unused_bits, and cut_pass, cut_band, cut_bit_plane, cut_kind, or "
    "cut_pass null), then one per band (plane, band, refinement, significance, run_length, "
    "bits), then one per bit plane (bit_plane, bits).";

const char* const kTraceOutput =
    "Reads a stream file as decompress does and prints every band visit its passes read (a "
    "threshold of 1 to 64, a band with coefficients), in the stream's order, up to the visit in "
    "which the stream ends: first a line naming the picture and its settings (levels, chroma "
    "shift, partition), then an aligned table with a header line and one line a visit. Its "
    "columns: pass; band, the band's index in the layout, and band_name, its name in stats; "
    "plane (Y, U or V); threshold; start_bit, the visit's first bit counted from the first bit "
    "after word 0 (the header is bits 0 to 67, so the first visit starts at 68); bits, every "
    "bit the visit reads (refinement_bits + flag_bits + the 4 bits of k + run_bits; a visit cut "
    "by the end of the stream counts those it found); refinement_bits; flag_bits (0 or 1); k, "
    "the run-length code's parameter (\"-\" when no group follows); run_bits, the run-length "
    "groups after k; significant_before and insignificant_before, the band's coefficients "
    "significant and not yet when the visit starts; newly_significant, those it makes "
    "significant. With --json, one JSON object per visit and line with these keys (k null when "
    "no group follows, plane \"Y\", \"U\" or \"V\"). The visits' bits add up to the "
    "bits after the header but for the unused bits that stats counts.";

const char* const kTransformOutput =
    "Transforms the YUV picture as the desktop program's Transform command does, writes the "
    "coefficient dump and prints two lines:\n"
    "  [WT, Daubechies 9/7]: Steps = 1   the filter's button caption and the steps\n"
    "  Transform time [ms]: 3            whole milliseconds of the transform alone\n"
    "Filters: \"4/4\" (Wavelet 4/4), \"d4\" (Daubechies 4), \"9/7\" (Daubechies 9/7).";

// Shared by every subcommand through the program's footer. It describes what LoadPicture,
// WritePicture and OutputFiles do with files.
const char* const kPictureFiles =
    "Pictures are read in any format Qt reads and converted to 24 bits per pixel. Pictures are "
    "written in the format of the name's extension (a 24-bit bitmap for \".bmp\" or no "
    "extension).\n\n"
    "Outputs: every output of a command is checked before anything is written (its format, its "
    "folder, an earlier file its owner may not write, a name of an input file or of another "
    "output), and all of them take their names only once every one is complete: a failure "
    "leaves every earlier file as it was. A name that is a link is written through to the file "
    "it points to. An interrupted run leaves nothing behind.";

// Appended to a usage error when DashedName finds a word the parser took for an unknown option.
const char* const kDashHint = "; a file whose name starts with \"-\" goes after --";

// A whole number in decimal digits with an optional sign, left as the parser reads it in
// decimal: by itself it would take "0x10" for 16, "010" for 8 and "0b11" for 3.
const CLI::Validator kDecimal(
    [](std::string& text) -> std::string {
        // sign is the length of a leading "+" or "-": 0 or 1. Text that is only a sign, or that
        // has any non-digit after it, is refused.
        const size_t sign = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
        if (text.size() == sign || text.find_first_not_of("0123456789", sign) != std::string::npos)
            return "\"" + text + "\" is not a whole number in decimal digits";
        // Leading zeros would make it octal.
        const size_t first = std::min(text.find_first_not_of('0', sign), text.size() - 1);
        text = (text[0] == '-' ? "-" : "") + text.substr(first);
        return {};
    },
    "");

// The items of a comma list, empty ones too.
std::vector<std::string> Items(const std::string& text) {
    // Each comma ends one item. Examples: "a,,b" gives "a", "" and "b"; "" gives one empty item.
    std::vector<std::string> items;
    size_t at = 0;
    for (size_t comma; (comma = text.find(',', at)) != std::string::npos; at = comma + 1)
        items.push_back(text.substr(at, comma - at));
    items.push_back(text.substr(at));
    return items;
}

// A list of whole numbers and ranges, as the Rate-Distortion page reads them ("3", "1-8",
// "1,3,5"): one word, so that the pictures after it stay pictures.
CLI::Validator ListOfNumbers(const char* what) {
    // Only validates, through IntegerList's exception; the text is left as typed. main calls
    // IntegerList again on the same text after parsing to get the numbers.
    return CLI::Validator(
        [what](std::string& text) -> std::string {
            try {
                IntegerList(text, what);
            } catch (const std::runtime_error& error) {
                return error.what();
            }
            return {};
        },
        "");
}

// A list of names, each one of `names`.
CLI::Validator ListOfNames(std::vector<std::string> names) {
    // Every comma item must be one of names. An empty item such as the one in "jpeg," is refused,
    // since "" is none of them. Example: "jpeg,png" fails, naming "png".
    return CLI::Validator(
        [names](std::string& text) -> std::string {
            for (const std::string& item : Items(text))
                if (std::find(names.begin(), names.end(), item) == names.end())
                    return "\"" + item + "\" in \"" + text + "\" is none of " +
                           CLI::detail::join(names, ", ");
            return {};
        },
        "");
}

// Whether the subcommand was left a word that starts with a single "-" and is none of its
// options: a file's name, most likely, that the parser took for an option.
bool DashedName(const CLI::App& app) {
    // Looks at the words left over by each parsed subcommand. "-x" counts, while "--x" and a lone
    // "-" do not.
    for (const CLI::App* command : app.get_subcommands())
        for (const std::string& word : command->remaining())
            if (word.size() > 1 && word[0] == '-' && word[1] != '-') return true;
    return false;
}

// The first line is the version; the others name the libraries in use.
std::string VersionText() {
    // The JSON library's version is built from its three version macros.
    return std::string("wavelet-cli ") + kWaveletVersion + "\nQt " + qVersion() + ", CLI11 " +
           CLI11_VERSION + ", nlohmann/json " + std::to_string(NLOHMANN_JSON_VERSION_MAJOR) + "." +
           std::to_string(NLOHMANN_JSON_VERSION_MINOR) + "." +
           std::to_string(NLOHMANN_JSON_VERSION_PATCH);
}

// The subcommands as the help lists them: "a, b and c".
std::string SubcommandNames(const CLI::App& app) {
    // A filter that accepts every subcommand lists all those defined, in the order they were
    // added, not only the one parsed. Example: three names a, b and c give "a, b and c".
    const std::vector<const CLI::App*> subcommands =
        app.get_subcommands([](const CLI::App*) { return true; });
    std::string names;
    for (size_t i = 0; i < subcommands.size(); ++i)
        names += (i == 0                        ? ""
                  : i + 1 == subcommands.size() ? " and "
                                                : ", ") +
                 subcommands[i]->get_name();
    return names;
}

} // namespace

// Binds each subcommand's options to local variables and parses the command line. Then it runs the
// one chosen subcommand and turns its failures and exceptions into an exit status.
int main(int argc, char** argv) {
    // A file that may not grow (a file-size limit) is then a write that fails with its reason,
    // reported like any other, instead of a signal that ends the program.
    std::signal(SIGXFSZ, SIG_IGN);
    // Every large block is mapped on its own, and returns to the system once freed: the peak
    // memory of a command is what it holds at once, not what the allocator kept back.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    CLI::App app{"The wavelet codec and transforms of the Wavelet desktop program, for scripts.",
                 "wavelet-cli"};
    // Exactly one subcommand: none, or a word that names none, is a parse error.
    app.require_subcommand(1);
    app.set_version_flag("--version", VersionText(),
                         "Print the version and the libraries' versions");
    app.footer(std::string(kPictureFiles) + "\n\n" + kExitStatuses);

    // The cap for pictures from elsewhere, checked before a picture is decoded.
    const auto addMaxPixels = [](CLI::App* command, int64_t& maxPixels) {
        // kDecimal normalises the text before Range checks 1 to kMaxPictureSamples.
        // capture_default_str shows the default in --help.
        command->add_option("--max-pixels", maxPixels, "Refuse a picture that has more pixels")
            ->type_name("N")
            ->transform(kDecimal)
            ->check(CLI::Range(int64_t(1), kMaxPictureSamples))
            ->capture_default_str();
    };

    std::string roundTripPicture;
    int64_t roundTripMaxPixels = kMaxPictureSamples;
    CLI::App* roundTrip = app.add_subcommand("roundtrip", "Colour round trip of a picture");
    // An empty type name keeps the parser from printing a type next to the positional argument.
    roundTrip->add_option("PICTURE", roundTripPicture, "The picture")->required()->type_name("");
    addMaxPixels(roundTrip, roundTripMaxPixels);
    roundTrip->footer(kRoundTripOutput);

    CompressOptions compress;
    // The target texts are bound here. The optionals in CompressOptions are set after parsing,
    // only for the option that was given.
    std::string bpp, bytes;
    CLI::App* compressCommand =
        app.add_subcommand("compress", "Compress a picture to a target size, and decode it");
    compressCommand->add_option("PICTURE", compress.Picture, "The picture")
        ->required()
        ->type_name("");
    // The group requires exactly one of --bpp and --bytes.
    CLI::Option_group* target = compressCommand->add_option_group(
        "target", "The size target: exactly one of --bpp and --bytes");
    CLI::Option* bppOption =
        target->add_option("--bpp", bpp, "Target in bits per pixel")->type_name("F");
    CLI::Option* bytesOption =
        target->add_option("--bytes", bytes, "Target file length in bytes")->type_name("N");
    target->require_option(1);
    compressCommand->add_flag("--gray", compress.Gray, "Code the luma plane Y only");
    compressCommand->add_option("-o,--output", compress.Stream, "The stream file")
        ->type_name("FILE.bin")
        ->capture_default_str();
    compressCommand->add_option("--decoded", compress.Decoded, "Write the decoded picture")
        ->type_name("PICTURE");
    // The three settings are only normalised by kDecimal here. Their ranges, and whether the
    // picture can take them, are checked by CheckCompress in RunCompress.
    compressCommand->add_option("--levels", compress.Settings.Levels, "Levels of the transform")
        ->type_name("L")
        ->transform(kDecimal)
        ->capture_default_str();
    compressCommand
        ->add_option("--chroma-shift", compress.Settings.ChromaShift,
                     "Chroma thresholds 2^S times luma's")
        ->type_name("S")
        ->transform(kDecimal)
        ->capture_default_str();
    compressCommand
        ->add_option("--partition", compress.Settings.Partition,
                     "0 and below: dyadic layout; above 0: block grid")
        ->type_name("P")
        ->transform(kDecimal)
        ->capture_default_str();
    compressCommand->add_flag("--json", compress.Json, "Print the results as one JSON object");
    addMaxPixels(compressCommand, compress.MaxPixels);
    compressCommand->footer(kCompressOutput);

    DecompressOptions decompressOptions;
    CLI::App* decompress = app.add_subcommand("decompress", "Decode a stream file into a picture");
    decompress->add_option("STREAM", decompressOptions.Stream, "The stream file")
        ->required()
        ->type_name("");
    decompress->add_option("-o,--output", decompressOptions.Picture, "The decoded picture")
        ->required()
        ->type_name("PICTURE");
    // Written out rather than through addMaxPixels, so the help says "stream" instead of
    // "picture".
    decompress
        ->add_option("--max-pixels", decompressOptions.MaxPixels,
                     "Refuse a stream whose picture has more pixels")
        ->type_name("N")
        ->transform(kDecimal)
        ->check(CLI::Range(int64_t(1), kMaxPictureSamples))
        ->capture_default_str();
    // The group allows neither option or one, never both.
    CLI::Option_group* prefix =
        decompress->add_option_group("prefix", "At most one of --words and --bytes");
    // Their range, 4 words to those the file holds, is checked once the file is read.
    int64_t prefixWords = 0;
    // Checked as decimal only; the 0 defaults are never used, since PrefixWords is set only when
    // its option was given.
    CLI::Option* wordsOption =
        prefix->add_option("--words", prefixWords, "Decode the first N words")
            ->type_name("N")
            ->transform(kDecimal);
    int64_t prefixBytes = 0;
    CLI::Option* prefixBytesOption =
        prefix->add_option("--bytes", prefixBytes, "Decode the first N bytes (whole words)")
            ->type_name("N")
            ->transform(kDecimal);
    prefix->require_option(0, 1);
    decompress->footer(kDecompressOutput);

    RdCommandOptions rd;
    CLI::App* rdCommand =
        app.add_subcommand("rd", "Rate-distortion of pictures, ours beside JPEG and JPEG 2000");
    // One or more pictures. The list options below take a single word each, so the pictures after
    // them stay pictures.
    rdCommand->add_option("PICTURE", rd.Pictures, "The pictures")->required()->type_name("");
    // Kept as text. rd.From and rd.To are set only when given, leaving the defaults to RunRd.
    std::string from, to;
    CLI::Option* fromOption =
        rdCommand->add_option("--from", from, "Lowest target in bits per pixel")->type_name("BPP");
    CLI::Option* toOption =
        rdCommand->add_option("--to", to, "Highest target in bits per pixel")->type_name("BPP");
    // Between 1 and 1000 points per curve.
    rdCommand->add_option("--points", rd.Points, "Points of each curve")
        ->type_name("K")
        ->transform(kDecimal)
        ->check(CLI::Range(1, 1000))
        ->capture_default_str();
    // Validated as a whole by ListOfNames, then split by Items after parsing.
    std::string peers = "jpeg,jpeg2000";
    rdCommand->add_option("--peers", peers, "The peers: jpeg,jpeg2000 or none")
        ->type_name("LIST")
        ->check(ListOfNames({"jpeg", "jpeg2000", "none"}))
        ->capture_default_str();
    rdCommand->add_flag("--gray", rd.Gray, "Code the luma plane Y only");
    // The list options start as the default settings' numbers. The help's defaults and the parsed
    // values then match RdCommandOptions' own defaults.
    std::string levels = std::to_string(CodecSettings().Levels);
    std::string chromaShifts = std::to_string(CodecSettings().ChromaShift);
    std::string partitions = std::to_string(CodecSettings().Partition);
    rdCommand->add_option("--levels", levels, "Levels of our series")
        ->type_name("LIST")
        ->check(ListOfNumbers("levels"))
        ->capture_default_str();
    rdCommand->add_option("--chroma-shift", chromaShifts, "Chroma shifts of our series")
        ->type_name("LIST")
        ->check(ListOfNumbers("chroma shifts"))
        ->capture_default_str();
    rdCommand->add_option("--partition", partitions, "Partitions of our series")
        ->type_name("LIST")
        ->check(ListOfNumbers("partitions"))
        ->capture_default_str();
    // An empty --csv keeps the CSV on standard output.
    rdCommand->add_option("--csv", rd.Csv, "Write the CSV to a file")->type_name("FILE");
    rdCommand->add_flag("--json", rd.Json, "One JSON object per row instead of CSV");
    // The chart's kind follows the name's extension, as AddRdPlot decides.
    rdCommand->add_option("--plot", rd.Plot, "Draw the curves into a picture or an SVG file")
        ->type_name("FILE.png|FILE.svg");
    addMaxPixels(rdCommand, rd.MaxPixels);
    rdCommand->footer(kRdOutput);

    BdCommandOptions bd;
    // The method is parsed as its name and must be one of the names of kBdMethods. It is turned
    // back into a BdMethod after parsing.
    std::string bdMethod = BdMethodName(bd.Method);
    std::vector<std::string> bdMethods;
    for (const BdMethod method : kBdMethods)
        bdMethods.emplace_back(BdMethodName(method));
    CLI::App* bdCommand =
        app.add_subcommand("bd", "BD-rate and BD-PSNR of the coders in a table that rd wrote");
    bdCommand->add_option("RD.csv", bd.Table, "The table")->required()->type_name("");
    bdCommand->add_option("--anchor", bd.Anchor, "The coder the others are measured against")
        ->type_name("CODER")
        ->capture_default_str();
    // IsMember accepts only the names in bdMethods.
    bdCommand->add_option("--method", bdMethod, "How a curve is drawn: pchip, cubic or akima")
        ->type_name("NAME")
        ->check(CLI::IsMember(bdMethods))
        ->capture_default_str();
    // The measure column must be one of kBdMeasures.
    bdCommand
        ->add_option("--measure", bd.Measure, "The quality column: psnr_yuv, psnr_rgb or psnr_y")
        ->type_name("COLUMN")
        ->check(
            CLI::IsMember(std::vector<std::string>(std::begin(kBdMeasures), std::end(kBdMeasures))))
        ->capture_default_str();
    bdCommand->add_flag("--json", bd.Json, "One JSON object a line");
    bdCommand->footer(
        "Reads a CSV table as rd writes it, its columns found by the names in its header line "
        "(picture, coder, bpp and the --measure), and compares every coder's curve of each "
        "picture with the anchor's: BD-rate, the bits in percent the coder needs beyond the "
        "anchor's for the same quality (log10 of bits per pixel against quality), and BD-PSNR, "
        "its gain in quality at the same rate (quality against log10 of bits per pixel), each "
        "the mean distance of the two curves over the span both cover. pchip draws each curve "
        "as a monotone piecewise cubic, akima as Akima's piecewise cubic, cubic fits one cubic "
        "polynomial by least squares; each is integrated exactly. A quality reached twice "
        "counts at its fewest bits, a rate measured twice at its highest quality. Prints, for "
        "each picture and each coder but the anchor in the order they first appear, BD-rate "
        "[%], BD-PSNR [dB] and the spans of quality and of bits per pixel they cover, then each "
        "coder's mean over the pictures. With --json, one JSON object per line with the keys "
        "picture, anchor, coder, method, measure, bd_rate, bd_measure, low, high (the span of "
        "quality), bpp_low and bpp_high (the span of rate); a mean has null for picture and "
        "the spans. Nothing is printed when any picture lacks the anchor, a curve has too few "
        "points (4 for cubic, 3 for akima, 2 for pchip) or two curves share no span.");

    std::string statsStream;
    bool statsJson = false;
    int64_t statsMaxPixels = kMaxPictureSamples;
    // stats and trace have the same three options, bound to their own variables.
    CLI::App* stats = app.add_subcommand("stats", "The header of a stream file and its map");
    stats->add_option("STREAM", statsStream, "The stream file")->required()->type_name("");
    stats->add_flag("--json", statsJson, "One JSON object a line");
    stats
        ->add_option("--max-pixels", statsMaxPixels,
                     "Refuse a stream whose picture has more pixels")
        ->type_name("N")
        ->transform(kDecimal)
        ->check(CLI::Range(int64_t(1), kMaxPictureSamples))
        ->capture_default_str();
    stats->footer(kStatsOutput);

    std::string traceStream;
    bool traceJson = false;
    int64_t traceMaxPixels = kMaxPictureSamples;
    CLI::App* trace = app.add_subcommand("trace", "Every band visit a stream file's passes read");
    trace->add_option("STREAM", traceStream, "The stream file")->required()->type_name("");
    trace->add_flag("--json", traceJson, "One JSON object a visit and line");
    trace
        ->add_option("--max-pixels", traceMaxPixels,
                     "Refuse a stream whose picture has more pixels")
        ->type_name("N")
        ->transform(kDecimal)
        ->check(CLI::Range(int64_t(1), kMaxPictureSamples))
        ->capture_default_str();
    trace->footer(kTraceOutput);

    std::string compareReference, comparePicture;
    bool compareJson = false;
    int64_t compareMaxPixels = kMaxPictureSamples;
    // Two positional arguments, in order: the reference first, then the picture measured.
    CLI::App* compare =
        app.add_subcommand("compare", "Every measure of a picture against its reference");
    compare->add_option("REFERENCE", compareReference, "The reference picture")
        ->required()
        ->type_name("");
    compare->add_option("PICTURE", comparePicture, "The picture measured")
        ->required()
        ->type_name("");
    compare->add_flag("--json", compareJson, "One JSON object");
    addMaxPixels(compare, compareMaxPixels);
    compare->footer(kCompareOutput);

    TransformOptions transform;
    std::string filterName;
    std::vector<std::string> filterNames;
    // filterNames keeps kFilters' order, so a name's index here is its index in kFilters.
    for (const FilterChoice& filter : kFilters)
        filterNames.emplace_back(filter.Name);
    CLI::App* transformCommand =
        app.add_subcommand("transform", "Wavelet transform of a picture, with its dump");
    transformCommand->add_option("PICTURE", transform.Picture, "The picture")
        ->required()
        ->type_name("");
    transformCommand->add_option("--filter", filterName, "The filter: 4/4, d4 or 9/7")
        ->required()
        ->type_name("NAME")
        ->check(CLI::IsMember(filterNames));
    // Kept as text and parsed by RunTransform, which refuses a value that is not a whole number.
    transformCommand->add_option("--steps", transform.Steps, "Levels of the transform")
        ->required()
        ->type_name("N");
    transformCommand->add_option("--dump", transform.Dump, "The coefficient dump")
        ->type_name("FILE.txt")
        ->capture_default_str();
    transformCommand
        ->add_option("-o,--output", transform.Output,
                     "Write the rendered coefficients as a picture")
        ->type_name("PICTURE");
    addMaxPixels(transformCommand, transform.MaxPixels);
    transformCommand->footer(kTransformOutput);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // --help and --version: their text is the result, and a failure to write it is one.
        if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
            app.exit(error);
            return Finish({});
        }
        std::string why = error.what();
        // The parser finds the missing subcommand first; a misspelt one is the better news.
        if (app.get_subcommands().empty() && !app.remaining().empty()) {
            const std::string word = ShownName(app.remaining().front());
            // A word starting with "-" is an unknown option; any other is a misspelt subcommand,
            // listed against all of them. Example: "compres x.png" gives Unknown subcommand
            // "compres" and the list of subcommands.
            why = word.rfind('-', 0) == 0
                      ? "Unknown option \"" + word + "\""
                      : "Unknown subcommand \"" + word + "\": it is one of " + SubcommandNames(app);
        }
        // Usage errors always point to --help. The hint about "--" is added when a leftover word
        // looks like a file name starting with "-".
        return Fail(why + " (see --help" + (DashedName(app) ? kDashHint : "") + ")", kUsage);
    }

    try {
        // A subcommand's App converts to true only when it was parsed. require_subcommand(1) makes
        // that exactly one.
        if (*roundTrip) {
            RunRoundTrip(roundTripPicture, roundTripMaxPixels, std::cout);
            return Finish({});
        }
        if (*compressCommand) {
            if (*bppOption) compress.Bpp = bpp;
            if (*bytesOption) compress.Bytes = bytes;
            return Finish(RunCompress(compress, std::cout));
        }
        if (*decompress) {
            if (*wordsOption) decompressOptions.PrefixWords = prefixWords;
            // Bytes become whole words by integer division: 10 bytes decode 2 words. The range is
            // checked once the file is read.
            if (*prefixBytesOption) decompressOptions.PrefixWords = prefixBytes / 4;
            std::vector<std::string> notes;
            const std::vector<std::string> failures = RunDecompress(decompressOptions, notes);
            // Notes go to standard error before any output failures, each as one line.
            for (const std::string& note : notes)
                Tell(note);
            return Finish(failures);
        }
        if (*rdCommand) {
            if (*fromOption) rd.From = from;
            if (*toOption) rd.To = to;
            // The same IntegerList calls that the validators made during parsing now yield the
            // numbers.
            rd.Peers = Items(peers);
            rd.Levels = IntegerList(levels, "levels");
            rd.ChromaShifts = IntegerList(chromaShifts, "chroma shifts");
            rd.Partitions = IntegerList(partitions, "partitions");
            // The progress bar goes to standard error only when standard error is a terminal.
            rd.Progress = isatty(STDERR_FILENO) == 1;
            // The chart's text needs fonts, which come with a GUI application; it shows nothing.
            std::unique_ptr<QGuiApplication> gui;
            if (!rd.Plot.empty()) {
                // The offscreen platform needs no display.
                qputenv("QT_QPA_PLATFORM", "offscreen");
                // What the platform says about itself while it starts (a runtime folder
                // missing) is no concern of the tool's.
                const QtMessageHandler previous = qInstallMessageHandler(
                    [](QtMsgType, const QMessageLogContext&, const QString&) {});
                // The GUI application is created only for --plot. It lives until RunRd has
                // returned, and is destroyed when this scope ends.
                gui = std::make_unique<QGuiApplication>(argc, argv);
                qInstallMessageHandler(previous);
            }
            return Finish(RunRd(rd, std::cout, std::cerr));
        }
        if (*bdCommand) {
            // The name passed IsMember against the names of kBdMethods, so the lookup finds a
            // method.
            bd.Method = *BdMethodNamed(bdMethod);
            RunBd(bd, std::cout);
            return Finish({});
        }
        // stats and trace print notes the same way. A note about a short or overlong file is a
        // line on standard error, not a failure.
        if (*stats || *trace) {
            std::vector<std::string> notes;
            if (*stats)
                RunStats(statsStream, statsJson, statsMaxPixels, std::cout, notes);
            else
                RunTrace(traceStream, traceJson, traceMaxPixels, std::cout, notes);
            for (const std::string& note : notes)
                Tell(note);
            return Finish({});
        }
        if (*compare) {
            RunCompare(compareReference, comparePicture, compareJson, compareMaxPixels, std::cout);
            return Finish({});
        }
        // transform is the one subcommand left. The filter name passed IsMember, so it is found in
        // filterNames.
        const auto chosen = std::find(filterNames.begin(), filterNames.end(), filterName);
        transform.Filter = static_cast<int>(chosen - filterNames.begin());
        return Finish(RunTransform(transform, std::cout));
    } catch (const std::bad_alloc&) {
        return Fail("There is not enough memory for this picture.", kBadInput);
    } catch (const std::exception& error) {
        return Fail(error.what(), kBadInput);
    }
}
