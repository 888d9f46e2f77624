// The size budget of a stream and the checks of the encoder's input and the decoder's header.
#include "codec/CodecParams.h"

#include "codec/BandLayout.h"
#include "image/Image.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

// Bit counts clamp to plus or minus 2^62, so the word budget after the shift by 5 is plus or minus
// 2^57 and stays clear of int64 overflow.
constexpr int64_t kSaturated = int64_t(1) << 62;

// Shortest text without an exponent that reads back as the same float.
std::string FloatText(float value) {
    char text[64];
    // Fixed format with no precision gives the shortest round-trip digits; 64 characters hold the
    // widest float written out in full.
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    return std::string(text, result.ptr);
}

std::string Size(int32_t width, int32_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

std::string OutOfRange(const char* field, int64_t value, int lowest, int highest) {
    return std::string(field) + " must be " + std::to_string(lowest) + " to " +
           std::to_string(highest) + ", not " + std::to_string(value) + ".";
}

// A number, or a range of them: "3" or "-5 to 0".
std::string Span(int32_t lowest, int32_t highest) {
    return lowest == highest ? std::to_string(lowest)
                             : std::to_string(lowest) + " to " + std::to_string(highest);
}

// Whether a block grid of partition P (1 or more) can be laid over the picture: blocks at
// least 1 sample wide and high and, with colour, a grid within the chroma planes.
bool GridFits(int32_t partition, int32_t width, int32_t height, bool color) {
    // A partition larger than a side would give blocks 0 samples wide or high.
    if (partition > width || partition > height) return false;
    const int32_t halfWidth = HalfOf(width);
    return !color || ChromaGridFits(BlockGridOf(width, halfWidth, height, partition), halfWidth);
}

enum class LayoutFault { None, NoLevels, GridTooFine, GridTooWide };

LayoutFault FindLayoutFault(const CodecParams& params, int32_t width, int32_t height) {
    // A partition of 0 or below selects the dyadic layout. It needs Levels + Partition at least 0:
    // Levels 3 with Partition -5 gives -2, a fault.
    if (params.Partition <= 0)
        return params.Levels + params.Partition >= 0 ? LayoutFault::None : LayoutFault::NoLevels;
    if (params.Partition > width || params.Partition > height) return LayoutFault::GridTooFine;
    return GridFits(params.Partition, width, height, params.Color == 1) ? LayoutFault::None
                                                                        : LayoutFault::GridTooWide;
}

// The decoder's sentences, about a stream made elsewhere.
std::string StreamLayoutFault(const CodecParams& params, int32_t width, int32_t height) {
    const std::string size = Size(width, height);
    switch (FindLayoutFault(params, width, height)) {
    case LayoutFault::None:
        break;
    case LayoutFault::NoLevels:
        return "The stream's Levels + Partition (" + std::to_string(params.Levels) + " + " +
               std::to_string(params.Partition) + ") is negative: a dyadic layout " +
               "needs 0 levels or more.";
    case LayoutFault::GridTooFine:
        return "The stream's Partition " + std::to_string(params.Partition) +
               " exceeds the width or height of the " + size +
               " picture: a block grid needs blocks at least 1 sample wide and high.";
    case LayoutFault::GridTooWide:
        return "The stream's Partition " + std::to_string(params.Partition) +
               " gives a block grid wider than the chroma planes of the " + size + " picture.";
    }
    // An empty string means the layout is defined for the picture.
    return {};
}

// The encoder's sentences: why the layout is not defined for the picture, and the settings
// nearest to the user's that are.
std::string InputLayoutFault(const CodecParams& params, int32_t width, int32_t height) {
    const bool color = params.Color == 1;
    const std::string partition = "Partition " + std::to_string(params.Partition);
    // With Levels 3 this reads "-3 to 0 for the dyadic layout of 3 levels."; with Levels 0 only
    // "0".
    const std::string dyadic = Span(-params.Levels, 0) + " for the dyadic layout of " +
                               std::to_string(params.Levels) + " levels.";
    switch (FindLayoutFault(params, width, height)) {
    case LayoutFault::None:
        break;
    case LayoutFault::NoLevels: {
        std::string why = "Levels + Partition (" + std::to_string(params.Levels) + " + " +
                          std::to_string(params.Partition) +
                          ") is negative: a dyadic layout needs 0 levels or more, so a " +
                          "partition of " + Span(-params.Levels, 0) + " with " +
                          std::to_string(params.Levels) + " levels";
        // Levels may be at most 15, so raising the levels is offered only while -Partition fits.
        // Partition -5 with Levels 3 suggests a partition of -3 to 0, or 5 to 15 levels.
        if (-params.Partition <= 15)
            why += ", or " + Span(-params.Partition, 15) + " levels with " + partition;
        return why + ".";
    }
    case LayoutFault::GridTooFine: {
        // The shorter side bounds the partition: a 7 x 10 picture allows at most 7.
        const bool byWidth = width <= height;
        const int32_t side = byWidth ? width : height;
        bool every = true;
        // Partitions 1 to side - 1 are tested. The note about the chroma planes is added only when
        // one of them fails, and the shorter side itself is offered as one that fits.
        for (int32_t p = 1; p < side && every; ++p)
            every = GridFits(p, width, height, color);
        return partition + " is larger than the picture's " + (byWidth ? "width" : "height") +
               ", " + std::to_string(side) + ": a block grid takes a partition of 1 to " +
               std::to_string(side) +
               (every ? std::string()
                      : " whose grid fits the chroma planes, such as " + std::to_string(side)) +
               ", or " + dyadic;
    }
    case LayoutFault::GridTooWide: {
        // Partition 1 is one block, and the partition of the shorter side gives blocks one row
        // high or chroma blocks 0 samples wide: both always fit.
        int32_t below = params.Partition - 1;
        // GridTooWide means Partition is within both sides, so the upward search stops at the
        // shorter side's partition at the latest, and the downward one at 1.
        while (!GridFits(below, width, height, color))
            --below;
        int32_t above = params.Partition + 1;
        while (!GridFits(above, width, height, color))
            ++above;
        return partition + " gives a block grid wider than the chroma planes of the " +
               Size(width, height) + " picture: the nearest partitions whose grid fits are " +
               std::to_string(below) + " and " + std::to_string(above) + ", or " + dyadic;
    }
    }
    return {};
}

} // namespace

void SetSettings(CodecParams& params, const CodecSettings& settings) {
    // Only the three layout settings are copied; every other field of params stays as it was.
    params.Levels = settings.Levels;
    params.ChromaShift = settings.ChromaShift;
    params.Partition = settings.Partition;
}

std::string SettingsName(const CodecSettings& settings) {
    // Appended a piece at a time: GCC 12 warns of a false overlap on a chain of operator+.
    std::string name = "L";
    name += std::to_string(settings.Levels);
    name += "/S";
    name += std::to_string(settings.ChromaShift);
    name += "/P";
    name += std::to_string(settings.Partition);
    return name;
}

int64_t BudgetWords(const CodecParams& params, int32_t width, int32_t height) {
    // A zero Bpp selects the byte target, rounded up to whole words: 10 bytes give 3 words.
    if (params.Bpp == 0.0f) return (int64_t(params.Bytes) + 3) >> 2;
    if (std::isnan(params.Bpp)) return 0;
    const int64_t samples = int64_t(width) * height;
    const bool negative = (samples < 0) != (params.Bpp < 0.0f);
    if (std::isinf(params.Bpp)) return negative ? -kSaturated : kSaturated;

    // Bpp = significand * 2^exponent exactly, with |significand| below 2^24. The sample count
    // is split into its high and low 32 bits, so that each partial product fits 64 bits and
    // the shift by the exponent loses nothing but the fraction that truncation drops.
    int exponent = 0;
    // frexp gives a fraction from 0.5 to below 1, and scaling by 2^24 makes it an exact integer
    // below 2^24. For example, Bpp 0.75 gives significand 12582912 with exponent -24.
    const float fraction = std::frexp(params.Bpp, &exponent);
    const auto significand = static_cast<uint64_t>(std::fabs(std::ldexp(fraction, 24)));
    exponent -= 24;
    const auto magnitude = static_cast<uint64_t>(std::llabs(samples));
    const uint64_t high = (magnitude >> 32) * significand;        // below 2^54
    const uint64_t low = (magnitude & 0xFFFFFFFFu) * significand; // below 2^56
    const int64_t saturated = negative ? -kSaturated : kSaturated;

    uint64_t bits = 0; // |Width * Bpp * Height|, truncated toward zero
    if (exponent >= 0) {
        // high << 32 would reach 2^62, which also keeps that shift from overflowing.
        if (high >= (uint64_t(1) << 30)) return saturated;
        const uint64_t product = (high << 32) + low;
        // product << exponent exceeds 2^62 exactly when product exceeds 2^62 >> exponent; any
        // non-zero product does at exponent 62 or more.
        if (product != 0 && (exponent >= 62 || product > (uint64_t(kSaturated) >> exponent)))
            return saturated;
        bits = product << exponent;
    } else if (exponent >= -32) {
        // shift runs from 0 to 32, and high * 2^32 * 2^exponent equals high << shift. With 100
        // samples at Bpp 0.75, shift is 8, high is 0, and low >> 24 gives 75 bits.
        const int shift = 32 + exponent;
        if (high > (uint64_t(kSaturated) >> shift)) return saturated;
        bits = (high << shift) + (low >> -exponent);
    } else if (exponent > -96) {
        // floor((high * 2^32 + low) / 2^k) = floor((high + floor(low / 2^32)) / 2^(k - 32)).
        bits = (high + (low >> 32)) >> (-exponent - 32);
    }
    if (bits > uint64_t(kSaturated)) return saturated;
    const int64_t b = negative ? -int64_t(bits) : int64_t(bits);
    // Dividing by 32 bits per word floors toward minus infinity for a negative count: 75 bits give
    // 2 words, and -75 bits give -3.
    return b >> 5;
}

// The budget grows with Bpp, so the bound is found next to its real-number value by stepping
// float by float.
static float BppBound(int32_t width, int32_t height, bool smallest) {
    const double samples = double(width) * double(height);
    const int64_t words = smallest ? kMinBudgetWords : kMaxBudgetWords;
    // Exact real bounds: min words * 32 bits is the least count giving the smallest budget, and
    // max words * 32 + 31 bits is the greatest count still giving the largest.
    const double exact =
        smallest ? double(words * 32) / samples : double(words * 32 + 31) / samples;
    CodecParams params;
    auto fits = [&](float bpp) {
        params.Bpp = bpp;
        const int64_t budget = BudgetWords(params, width, height);
        return smallest ? budget >= words : budget <= words;
    };
    const float toward = smallest ? 0.0f : INFINITY;
    const float away = smallest ? INFINITY : 0.0f;
    auto bpp = static_cast<float>(exact);
    // The float nearest the real bound may fall just outside after rounding, so step away from
    // zero (smallest) or toward it (largest) until it fits.
    while (!fits(bpp))
        bpp = std::nextafter(bpp, away);
    // Then step back while the next float still fits, so the result is the extreme float that
    // fits; Bpp never drops to 0, which would select the byte target.
    for (float next = std::nextafter(bpp, toward); next > 0.0f && fits(next);
         next = std::nextafter(bpp, toward))
        bpp = next;
    return bpp;
}

float SmallestBpp(int32_t width, int32_t height) {
    return BppBound(width, height, true);
}

float LargestBpp(int32_t width, int32_t height) {
    return BppBound(width, height, false);
}

std::string CheckCompressInput(const CodecParams& params, int32_t width, int32_t height) {
    // Field ranges are checked first, then the picture size, then the layout, then the target, so
    // each message assumes the earlier checks passed.
    if (params.Color > 1) return "Color must be 0 or 1, not " + std::to_string(params.Color) + ".";
    if (params.ChromaShift < 0 || params.ChromaShift > 7)
        return OutOfRange("ChromaShift", params.ChromaShift, 0, 7);
    if (params.Levels < 0 || params.Levels > 15) return OutOfRange("Levels", params.Levels, 0, 15);
    if (params.SigLimit != 1)
        return "SigLimit must be 1, the only limit whose decoding is defined, not " +
               std::to_string(params.SigLimit) + ".";
    if (params.Partition < -128 || params.Partition > 127)
        return OutOfRange("Partition", params.Partition, -128, 127);

    const std::string size = Size(width, height);
    if (width < 1 || width > 65535 || height < 1 || height > 65535)
        return "The picture is " + size + ": its width and height must be 1 to 65535.";
    if (int64_t(width) * height > kMaxPictureSamples)
        return "The picture is " + size + ": a stream holds at most " +
               std::to_string(kMaxPictureSamples) + " samples (16384 x 16384).";
    std::string layout = InputLayoutFault(params, width, height);
    if (!layout.empty()) return layout;

    // NaN and infinity are caught before BudgetWords, which returns 0 or a saturated count for
    // them.
    if (std::isnan(params.Bpp) || std::isinf(params.Bpp))
        return "The target must be a finite number of bits per pixel, not " +
               FloatText(params.Bpp) + ".";
    const int64_t budget = BudgetWords(params, width, height);
    const bool inBpp = params.Bpp != 0.0f;
    const std::string target =
        inBpp ? FloatText(params.Bpp) + " bpp" : std::to_string(params.Bytes) + " bytes";
    // The smallest target is given in bpp for a bpp target and in bytes for a byte target.
    if (budget < kMinBudgetWords)
        return "The target of " + target + " is too small for the stream: the smallest that " +
               "works" +
               (inBpp ? " for a " + size + " picture is " + FloatText(SmallestBpp(width, height)) +
                            " bpp."
                      : " is " + std::to_string(kMinTargetBytes) + " bytes.");
    // The largest target is given in bpp whether the target was bpp or bytes.
    if (budget > kMaxBudgetWords)
        return "The target of " + target + " is too large for one stream: the largest that " +
               "works for a " + size + " picture is " + FloatText(LargestBpp(width, height)) +
               " bpp.";
    return {};
}

std::string CheckStreamHeader(const CodecParams& params, int32_t width, int32_t height,
                              int64_t maxPixels) {
    const int64_t pixels = int64_t(width) * height;
    // The picture's size is checked before the significance limit and the layout, and an empty
    // string accepts the header.
    if (pixels == 0)
        return "The stream describes a " + Size(width, height) + " picture, which has no pixels.";
    if (pixels > kMaxPictureSamples)
        return "The stream describes a " + Size(width, height) + " picture, more than the " +
               std::to_string(kMaxPictureSamples) + " samples (16384 x 16384) a stream may hold.";
    if (pixels > maxPixels)
        return "The stream describes a " + Size(width, height) + " picture of " +
               std::to_string(pixels) + " pixels, more than the " + std::to_string(maxPixels) +
               " pixels allowed for decoding.";
    if (params.SigLimit != 1)
        return "The stream's significance limit is " + std::to_string(params.SigLimit) +
               ": only 1 has a defined decoding.";
    return StreamLayoutFault(params, width, height);
}
