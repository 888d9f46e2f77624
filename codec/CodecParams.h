// CodecParams, the size budget of a stream, and the checks that keep every stream decodable
// as the picture it was coded from: the encoder's input check and the decoder's header check.
#pragma once

#include <cstdint>
#include <string>

// The seven codec parameters. All but the two targets travel in the stream header. The
// defaults are the values the Compress command fixes; the targets have to be set.
struct CodecParams {
    // 1: the two chroma planes are coded too; 0: luma only.
    uint8_t Color = 1;
    // Size target in bits per pixel; 0 selects the byte target.
    float Bpp = 0.0f;
    // Size target in bytes, used when Bpp is 0.
    int32_t Bytes = 0;
    // Chroma bands start at 2^ChromaShift times the thresholds of luma (0 to 7).
    int32_t ChromaShift = 0;
    // Levels of the wavelet transform (0 to 15).
    int32_t Levels = 5;
    // Significance hits after which a coefficient moves to the refinement pass.
    int32_t SigLimit = 1;
    // <= 0: dyadic layout with Levels + Partition levels; > 0: block grid of partition P.
    int32_t Partition = 0;
};

// The settings a stream carries besides the colour switch and the significance limit: the
// Compress command's unless the user chose others.
struct CodecSettings {
    int32_t Levels = 5;
    int32_t ChromaShift = 0;
    int32_t Partition = 0;
    bool operator==(const CodecSettings&) const = default;
};
// "L3/S1/P0": the levels, the chroma shift and the partition.
std::string SettingsName(const CodecSettings& settings);
// The parameters with these settings.
void SetSettings(CodecParams& params, const CodecSettings& settings);

// Largest picture a stream may describe: Width * Height at most 2^28 samples (16384 x 16384).
// Decoding such a picture takes about 1.5 GiB (planes and the passes' groups) and keeps
// every sample index within 32 bits. Larger pictures are refused by the encoder's check and,
// from a stream header, by the decoder before anything is allocated.
constexpr int64_t kMaxPictureSamples = int64_t(1) << 28;

// A stream needs word 0 and the 68-bit header: words 1 to 3.
constexpr int64_t kMinBudgetWords = 4;
// The smallest byte target that gives kMinBudgetWords.
constexpr int32_t kMinTargetBytes = 4 * kMinBudgetWords - 3;
// A stream's capacity is a signed 32-bit count of words.
constexpr int64_t kMaxBudgetWords = INT32_MAX;

// The stream's capacity in words, word 0 included. With Bpp not 0: the product of width, Bpp
// (its single-precision value) and height, computed exactly and truncated toward zero, shifted
// right by 5. Otherwise (Bytes + 3) >> 2. A NaN Bpp gives 0; an infinite one, or a product
// beyond 2^62, gives +-2^62.
int64_t BudgetWords(const CodecParams& params, int32_t width, int32_t height);

// The smallest and the largest positive Bpp whose budget for a picture of width * height
// samples (at least 1) lies within kMinBudgetWords to kMaxBudgetWords.
float SmallestBpp(int32_t width, int32_t height);
float LargestBpp(int32_t width, int32_t height);

// What keeps a picture of width x height from being compressed with these parameters, as one
// sentence; empty when the stream will decode to the picture it was coded from. Checks that
// every parameter fits its header field (SigLimit must be 1: no other limit has a defined
// decoding), that width and height lie within 1 to 65535 and width * height within
// kMaxPictureSamples, that the layout is defined for the picture, and that the target gives a
// budget of kMinBudgetWords to kMaxBudgetWords (naming the smallest or largest target that
// works, in the unit of the target given).
std::string CheckCompressInput(const CodecParams& params, int32_t width, int32_t height);

// What keeps a stream header from being decoded, as one sentence; empty when it can be. Refuses
// a picture without pixels, one above kMaxPictureSamples or above maxPixels (a cap for
// untrusted streams), a significance limit other than 1 (the only one the encoder writes and
// whose decoding is defined), and layouts that are not defined for the picture (a block grid
// with Partition above the width or height, or one wider than the chroma planes when colour
// is coded; a dyadic layout with Levels + Partition below 0).
std::string CheckStreamHeader(const CodecParams& params, int32_t width, int32_t height,
                              int64_t maxPixels = kMaxPictureSamples);
