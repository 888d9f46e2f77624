// The wavelet-cli command lines that make what a page of the desktop program shows, to copy
// into a terminal: each word that a POSIX shell would split or expand is quoted.
#pragma once

#include "codec/CodecParams.h"
#include "shell/Commands.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A word as sh reads it back unchanged: as it is when it holds only characters no shell treats
// specially, else in single quotes, with each ' written '\''. The empty word is ''.
std::string ShellQuote(std::string_view word);
// "wavelet-cli" and the words, each quoted, joined by spaces.
std::string CommandLine(const std::vector<std::string>& words);

// compress: the picture to the target (--bpp or --bytes), --gray for a luma target, the settings
// that are not the Compress command's, the stream file and the decoded picture.
std::string CompressCommandLine(const std::string& picture, const CompressTarget& target,
                                const std::string& stream, const std::string& decoded);
// transform: the filter of the Transform button's tag, the steps, the dump and the rendered
// coefficients.
std::string TransformCommandLine(const std::string& picture, int tag, int32_t steps,
                                 const std::string& dump, const std::string& output);
// roundtrip: the colour round trip of the picture.
std::string RoundTripCommandLine(const std::string& picture);
// decompress: the stream file decoded into the picture `decoded`.
std::string DecompressCommandLine(const std::string& stream, const std::string& decoded);
// rd: the picture swept in colour or luma alone with the settings that are not the Compress
// command's, at the command's own points.
std::string RateDistortionCommandLine(const std::string& picture, bool color,
                                      const CodecSettings& settings);
