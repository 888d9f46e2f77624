// Fuzzing the prefix decoder: any bytes, taken as stream words least significant byte first,
// are cut at lengths that grow (and once shrink) by steps the first word chooses; each cut
// must decode to exactly what Decompress gives for those words alone, and the stream map's
// bits must add up to the cut's length; the trace's visits must hold the map's bits after the
// header, and make significant as many coefficients as the decoded ones that are not 0. A
// difference ends the run.
#include "codec/ImageCompression.h"
#include "codec/PrefixDecoder.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

bool SamePlanes(const cImage& a, const cImage& b) {
    if (a.Format != b.Format || a.Width != b.Width || a.Height != b.Height) return false;
    for (int p = 0; p < a.PlaneCount(); ++p)
        if (std::memcmp(a.PlanePointer(p), b.PlanePointer(p),
                        size_t(a.PlaneSize(p)) * sizeof(int16_t)) != 0)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint32_t> words(size / 4);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = uint32_t(data[4 * i]) | uint32_t(data[4 * i + 1]) << 8 |
                   uint32_t(data[4 * i + 2]) << 16 | uint32_t(data[4 * i + 3]) << 24;
    const auto length = static_cast<int32_t>(words.size());
    cPrefixDecoder decoder;
    constexpr int64_t kMaxPixels = 1 << 12;
    if (length < kMinBudgetWords || !decoder.Open(words.data(), length, kMaxPixels)) return 0;
    const int32_t step = 1 + static_cast<int32_t>(words[0] % 7);
    std::vector<int32_t> cuts;
    for (int32_t cut = 4; cut <= length; cut += step)
        cuts.push_back(cut);
    cuts.push_back(4 + (length - 4) / 2);
    for (int32_t cut : cuts) {
        cImage continued;
        cImage alone;
        cImageCompression codec;
        codec.MaxPixels = kMaxPixels;
        if (!decoder.Decode(cut, continued) || !codec.LoadWords(words.data(), cut)) return 0;
        codec.Decompress(alone);
        if (!SamePlanes(continued, alone)) __builtin_trap();
    }
    const StreamMap map = decoder.Map(length);
    int64_t bits = map.Word0Bits + map.HeaderBits + map.UnusedBits;
    for (const BandBits& band : map.Bands)
        bits += band.Total();
    if (bits != 32 * int64_t(length)) __builtin_trap();

    int64_t traced = 0, newly = 0;
    for (const VisitTrace& visit : decoder.Trace(length)) {
        traced += visit.Bits;
        newly += visit.NewlySignificant;
    }
    if (traced != bits - map.Word0Bits - map.HeaderBits - map.UnusedBits) __builtin_trap();
    CoefficientCut cut;
    if (!decoder.Coefficients(length, cut)) return 0;
    int64_t nonZero = 0;
    for (const CutPlane& plane : cut.Planes)
        for (const int16_t value : plane.Coefficients)
            nonZero += value != 0;
    if (newly != nonZero) __builtin_trap();
    return 0;
}
