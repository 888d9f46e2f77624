// The subcommands about the embedded stream at work: the rate-distortion sweep of pictures
// (ours beside the peers) and the statistics of a stream file. As the other subcommands, input
// that ends a command throws std::runtime_error with one sentence, and outputs that could not
// be written are returned, one sentence each.
#pragma once

#include "codec/CodecParams.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

struct RdCommandOptions {
    std::vector<std::string> Pictures;
    // As typed; none for the defaults (the smallest legal target, 8 bits per pixel).
    std::optional<std::string> From;
    std::optional<std::string> To;
    int32_t Points = 40;
    // "jpeg", "jpeg2000" or "none".
    std::vector<std::string> Peers = {"jpeg", "jpeg2000"};
    bool Gray = false;
    // Our series: one for each combination of these, levels first, then chroma shift, then
    // partition; a value given twice counts once.
    std::vector<int32_t> Levels = {CodecSettings().Levels};
    std::vector<int32_t> ChromaShifts = {CodecSettings().ChromaShift};
    std::vector<int32_t> Partitions = {CodecSettings().Partition};
    // Where the CSV goes instead of standard output; none when empty.
    std::string Csv;
    bool Json = false;
    // Where the chart goes (PNG, SVG or another picture format); none when empty. Drawing it
    // needs a QGuiApplication.
    std::string Plot;
    // Whether a progress bar goes to standard error.
    bool Progress = false;
    // Pictures of more pixels are refused before they are decoded.
    int64_t MaxPixels = kMaxPictureSamples;
};

// rd: one CSV row per picture, series and point (or one JSON object a line); the coder column
// tells our series apart by their settings (SeriesName). The pictures are swept on all cores,
// one a core, a picture alone on every core when the memory holds that many workers; each is
// loaded as its sweep starts, and no more of them at once than the memory available holds (one
// at least). A picture that cannot be loaded ends the command, as
// the first of them in order would have before any sweep.
std::vector<std::string> RunRd(const RdCommandOptions& options, std::ostream& out,
                               std::ostream& progress);

// stats: the header's fields and where the stream's bits go, as text or one JSON object a line.
// A file cut short, or one with words after its stream, puts a sentence in `notes`.
void RunStats(const std::string& stream, bool json, int64_t maxPixels, std::ostream& out,
              std::vector<std::string>& notes);

// trace: every visit the stream file's passes read, in the stream's order (cPrefixDecoder::Trace),
// as an aligned table under a line naming the picture and its settings, or one JSON object a
// visit and line, each printed as it is read. The file is read and refused as decompress reads
// and refuses it, and what it holds besides its stream is told in `notes` as by stats.
void RunTrace(const std::string& stream, bool json, int64_t maxPixels, std::ostream& out,
              std::vector<std::string>& notes);
