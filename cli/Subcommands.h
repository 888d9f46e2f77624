// The command-line tool's four subcommands over the shared command steps. Each prints its
// results to `out`; input that ends a command (a picture or stream that cannot be read, a
// target that is not a number or does not fit, an output refused) throws std::runtime_error
// with one sentence. A command's outputs are opened before it does its work and put in place
// together once all of them are complete (OutputFiles); outputs that could not be written
// once the results were printed are returned, one sentence each, and the run then failed too,
// leaving every earlier file as it was.
#pragma once

#include "shell/Commands.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Every field of the measure, under the names `rd`'s CSV uses; null for a measure the
// picture's size does not define.
void AddMeasure(nlohmann::ordered_json& json, const Measure& measure);

// compare REFERENCE PICTURE: every measure of the picture against the reference, a line each
// or as one JSON object. Pictures of different sizes are refused.
void RunCompare(const std::string& reference, const std::string& picture, bool asJson,
                int64_t maxPixels, std::ostream& out);

// roundtrip PICTURE: the colour round trip's caption. Pictures of more than maxPixels pixels
// are refused before they are decoded.
void RunRoundTrip(const std::string& picture, int64_t maxPixels, std::ostream& out);

struct CompressOptions {
    std::string Picture;
    // Exactly one of the two targets, as typed.
    std::optional<std::string> Bpp;
    std::optional<std::string> Bytes;
    // Luma only.
    bool Gray = false;
    // The stream's levels, chroma shift and partition.
    CodecSettings Settings;
    std::string Stream = "Slika.bin";
    // Where the decoded picture goes; none when empty.
    std::string Decoded;
    bool Json = false;
    // Pictures of more pixels are refused before they are decoded.
    int64_t MaxPixels = kMaxPictureSamples;
};

// compress: the label, the two ratios, the two times and the caption, one per line (and the
// settings when they are not the Compress command's), or the same figures as one JSON object;
// writes the stream file and the decoded picture. Settings the picture cannot take are refused
// before anything is written.
std::vector<std::string> RunCompress(const CompressOptions& options, std::ostream& out);

struct DecompressOptions {
    std::string Stream;
    std::string Picture;
    // Streams describing more pixels are refused before anything is allocated.
    int64_t MaxPixels = kMaxPictureSamples;
    // Decode only the first words of the file (--words, or --bytes over 4); none for all of them.
    std::optional<int64_t> PrefixWords;
};

// decompress: decode the stream file into a picture. A file cut short is decoded from what it
// holds, and one with words after its stream from its stream alone; a sentence in `notes` says
// so.
std::vector<std::string> RunDecompress(const DecompressOptions& options,
                                       std::vector<std::string>& notes);

struct TransformOptions {
    std::string Picture;
    // The filter's index in kFilters.
    int Filter = 0;
    std::string Steps;
    std::string Dump = "PelkWT.txt";
    // Where the rendered coefficients go; none when empty.
    std::string Output;
    // Pictures of more pixels are refused before they are decoded.
    int64_t MaxPixels = kMaxPictureSamples;
};

// transform: the caption and the time of the transform; writes the dump and the picture.
std::vector<std::string> RunTransform(const TransformOptions& options, std::ostream& out);
