// wavelet-cli: the desktop program's commands for scripts and batch work.
#include "cli/Subcommands.h"
#include "shell/Commands.h"

#include <CLI/CLI.hpp>
#include <csignal>

#include <algorithm>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr int kBadInput = 1;
constexpr int kUsage = 2;

// One line on standard error, whatever the parser or the file system put in the message.
void Tell(const std::string& message) {
    std::string line = message;
    std::replace(line.begin(), line.end(), '\n', ' ');
    std::cout.flush();
    std::cerr << "wavelet-cli: " << line << std::endl;
}

int Fail(const std::string& why, int status) {
    Tell(why);
    return status;
}

int Finish(const std::vector<std::string>& failures) {
    if (!std::cout.flush()) return Fail("Cannot write the results to standard output.", kBadInput);
    for (const std::string& why : failures)
        Fail(why, kBadInput);
    return failures.empty() ? 0 : kBadInput;
}

const char* const kExitStatuses =
    "Exit status: 0 when everything was done; 1 for bad input (a missing or damaged picture or "
    "stream file, a number that is not a number, a target the stream cannot hold, a file that "
    "could not be written); 2 for usage errors. Errors are one line on standard error, starting "
    "with \"wavelet-cli: \". Numbers take \".\" as the decimal point whatever the locale (and read "
    "\",\" as one "
    "too).";

const char* const kRoundTripOutput =
    "Prints the caption of the colour round trip (the picture converted to YUV 4:2:2 and back "
    "to RGB), as the desktop program shows it:\n"
    "  [YUV]: RMSE = 1.23, PSNR = 46.31";

const char* const kCompressOutput =
    "Codes the picture as the desktop program's Compress command does (ChromaShift 0, Levels 5, "
    "SigLimit 1, Partition 0), writes the stream file, decodes the stream again from memory "
    "and prints one item per line:\n"
    "  3276 bytes                        the target in bytes for --bpp (\"0.0610 bpp\" for "
    "--bytes)\n"
    "  RGB compressed: 160               the RGB ratio the target implies (up to 15 significant "
    "digits)\n"
    "  YUV compressed: 106.666666666667  the YUV ratio, two thirds of it\n"
    "  Compress time [ms]: 12            whole milliseconds of the coding alone\n"
    "  Decompress time [ms]: 9           whole milliseconds of the decoding alone\n"
    "  [Compressed]: RMSE = 5.12, PSNR = 33.94\n"
    "With --json, one JSON object on one line instead, with the keys \"label\" (text), "
    "\"ratio_rgb\", \"ratio_yuv\" (numbers as above), \"compress_ms\", \"decompress_ms\" "
    "(fractional milliseconds), \"rmse\", \"psnr\" (unrounded), \"caption\", \"stream\" (the "
    "stream file's name) and \"decoded\" (the decoded picture's name, or null).\n"
    "When the stream file or the decoded picture cannot be written, the results are printed "
    "first and the failure is reported after them.";

const char* const kDecompressOutput =
    "Decodes a stream file written by wavelet-cli or by the desktop program and writes the "
    "decoded picture. Prints nothing; a file cut short is decoded from the words it holds (any "
    "prefix of a stream is a stream of a smaller budget), and one line on standard error says "
    "so. The header is checked before the rest of the file is read. A damaged or hostile file "
    "gives a picture or a one-line error. A stream of 16 bytes may describe a picture of up to "
    "16384 x 16384 pixels, whose decoding takes about 2 GiB of memory: for streams from "
    "elsewhere, --max-pixels sets a lower limit.";

const char* const kTransformOutput =
    "Transforms the YUV picture as the desktop program's Transform command does, writes the "
    "coefficient dump and prints two lines:\n"
    "  [WT, Daubechies 9/7]: Steps = 1   the filter's button caption and the steps\n"
    "  Transform time [ms]: 3            whole milliseconds of the transform alone\n"
    "Filters: \"4/4\" (Wavelet 4/4), \"d4\" (Daubechies 4), \"9/7\" (Daubechies 9/7).";

const char* const kPictureFiles =
    "Pictures are read in any format Qt reads and converted to 24 bits per pixel. Pictures are "
    "written in the format of the name's extension (a 24-bit bitmap for \".bmp\" or no "
    "extension).";

} // namespace

int main(int argc, char** argv) {
    // A file that may not grow (a file-size limit) is then a write that fails with its reason,
    // reported like any other, instead of a signal that ends the program.
    std::signal(SIGXFSZ, SIG_IGN);
    CLI::App app{"The wavelet codec and transforms of the Wavelet desktop program, for scripts.",
                 "wavelet-cli"};
    app.require_subcommand(1);
    app.footer(std::string(kPictureFiles) + "\n\n" + kExitStatuses);

    std::string roundTripPicture;
    CLI::App* roundTrip = app.add_subcommand("roundtrip", "Colour round trip of a picture");
    roundTrip->add_option("PICTURE", roundTripPicture, "The picture")->required()->type_name("");
    roundTrip->footer(kRoundTripOutput);

    CompressOptions compress;
    std::string bpp, bytes;
    CLI::App* compressCommand =
        app.add_subcommand("compress", "Compress a picture to a target size, and decode it");
    compressCommand->add_option("PICTURE", compress.Picture, "The picture")
        ->required()
        ->type_name("");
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
    compressCommand->add_flag("--json", compress.Json, "Print the results as one JSON object");
    compressCommand->footer(kCompressOutput);

    DecompressOptions decompressOptions;
    CLI::App* decompress = app.add_subcommand("decompress", "Decode a stream file into a picture");
    decompress->add_option("STREAM", decompressOptions.Stream, "The stream file")
        ->required()
        ->type_name("");
    decompress->add_option("-o,--output", decompressOptions.Picture, "The decoded picture")
        ->required()
        ->type_name("PICTURE");
    decompress
        ->add_option("--max-pixels", decompressOptions.MaxPixels,
                     "Refuse a stream whose picture has more pixels")
        ->type_name("N")
        ->check(CLI::Range(int64_t(1), kMaxPictureSamples))
        ->capture_default_str();
    decompress->footer(kDecompressOutput);

    TransformOptions transform;
    std::string filterName;
    std::vector<std::string> filterNames;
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
    transformCommand->footer(kTransformOutput);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success))
            return app.exit(error);
        std::string why = error.what();
        // The parser finds the missing subcommand first; a misspelt one is the better news.
        if (app.get_subcommands().empty() && !app.remaining().empty()) {
            const std::string word = app.remaining().front();
            why = word.rfind('-', 0) == 0
                      ? "Unknown option \"" + word + "\""
                      : "Unknown subcommand \"" + word +
                            "\": it is one of roundtrip, compress, decompress and transform";
        }
        return Fail(why + " (see --help)", kUsage);
    }

    try {
        if (*roundTrip) {
            RunRoundTrip(roundTripPicture, std::cout);
            return Finish({});
        }
        if (*compressCommand) {
            if (*bppOption) compress.Bpp = bpp;
            if (*bytesOption) compress.Bytes = bytes;
            return Finish(RunCompress(compress, std::cout));
        }
        if (*decompress) {
            std::vector<std::string> notes;
            const std::vector<std::string> failures = RunDecompress(decompressOptions, notes);
            for (const std::string& note : notes)
                Tell(note);
            return Finish(failures);
        }
        const auto chosen = std::find(filterNames.begin(), filterNames.end(), filterName);
        transform.Filter = static_cast<int>(chosen - filterNames.begin());
        return Finish(RunTransform(transform, std::cout));
    } catch (const std::bad_alloc&) {
        return Fail("There is not enough memory for this picture.", kBadInput);
    } catch (const std::exception& error) {
        return Fail(error.what(), kBadInput);
    }
}
