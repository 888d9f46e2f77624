// cPrefixDecoder. A decoder given c words reads nothing past word c - 1, and every read past it
// gives 0, which changes no coefficient. So the picture of c words is the one the passes give
// up to the visit in which the reads reach word c, plus what that visit makes of its bits
// with 0s after the end; every later visit changes nothing. Going on to a longer prefix means
// undoing that one visit and decoding on from there.
#include "codec/PrefixDecoder.h"

#include <algorithm>

namespace {

constexpr const char* kNoMemory = "There is not enough memory to decode the stream.";

// The name of band j of a layout of `levels` levels.
std::string BandName(const CodecParams& params, int32_t levels, int32_t band) {
    if (params.Partition > 0) return "block " + std::to_string(band);
    return SubBandName(DyadicBandKind(levels, band));
}

} // namespace

const char* PassKindName(PassKind kind) {
    switch (kind) {
    case PassKind::Refinement:
        return "refinement";
    case PassKind::Significance:
        return "significance";
    case PassKind::RunLength:
        return "run-length";
    }
    return "";
}

const BandBits& StreamMap::BandAt(int32_t plane, int32_t band) const {
    return *std::find_if(Bands.begin(), Bands.end(), [&](const BandBits& bits) {
        return bits.Plane == plane && bits.Band == band;
    });
}

std::string BandLabel(const BandBits& band) {
    static const char* const planes[] = {"Y", "U", "V"};
    return std::string(planes[band.Plane]) + " " + band.Name;
}

bool cPrefixDecoder::Open(const uint32_t* words, int32_t count, int64_t maxPixels) {
    cBitStream stream;
    if (count >= kMinBudgetWords && !stream.LoadWords(words, count)) {
        Error = kNoMemory;
        Decoded = 0;
        Whole = 0;
        return false;
    }
    return Open(stream, maxPixels);
}

bool cPrefixDecoder::Open(cBitStream& stream, int64_t maxPixels) {
    Error.clear();
    Decoded = 0;
    Whole = 0;
    const int32_t count = stream.Words ? stream.Capacity : 0;
    if (count < kMinBudgetWords) {
        Error = "A stream holds at least " + std::to_string(kMinBudgetWords) + " words.";
        return false;
    }
    Codec.TakeWords(stream);
    Codec.MaxPixels = maxPixels;
    if (!Codec.StartDecoding(false)) {
        Error = Codec.DecompressError;
        Codec.Allocate(0);
        return false;
    }
    Whole = count;
    return true;
}

bool cPrefixDecoder::Decode(int32_t words, cImage& picture) {
    words = std::clamp(words, static_cast<int32_t>(kMinBudgetWords), Whole);
    const VisitSchedule& visits = Codec.Schedule();
    if (Decoded == 0 || words < Decoded) {
        Decoded = 0;
        Next = 0;
        if (!Codec.StartDecoding(true)) {
            Error = kNoMemory;
            picture = cImage();
            return false;
        }
    } else if (Pending) {
        Codec.UndoVisit(visits.At(Next), PendingMark);
    }
    Pending = false;
    for (; Next < visits.Count(); ++Next) {
        const Visit visit = visits.At(Next);
        const cImageCompression::VisitMark mark = Codec.MarkOf(visit);
        if (Codec.DecodeVisit(visit, words)) {
            Pending = true;
            PendingMark = mark;
            break;
        }
    }
    Decoded = words;
    if (!Codec.DecodedPicture(picture)) {
        Error = kNoMemory;
        return false;
    }
    return true;
}

StreamMap cPrefixDecoder::Map(int32_t words) {
    words = std::clamp(words, static_cast<int32_t>(kMinBudgetWords), Whole);
    StreamMap map;
    map.Words = words;
    Decoded = 0;
    if (!Codec.StartDecoding(false)) return map;
    const VisitSchedule& visits = Codec.Schedule();
    for (int32_t p = 0; p < visits.Planes; ++p)
        for (int32_t j = 0; j < visits.Bands; ++j)
            map.Bands.push_back({p, j, BandName(Codec.Params, Codec.BandLevels(), j), {}});

    // Each visit's record, summed: what a visit reads follows from its band's counts alone.
    bool ended = false;
    for (int64_t index = 0; index < visits.Count() && !ended; ++index) {
        const Visit visit = visits.At(index);
        VisitRecord record;
        ended = Codec.DecodeVisit(visit, words, &record);
        if (record.Bits() == 0 && !ended) continue;
        const int32_t bitPlane = BitPlaneOf(Codec.BandOf(visit), visit.Pass);
        BandBits& bits = map.Bands[size_t(visit.Plane * visits.Bands + visit.Band)];
        const std::array<int64_t, kPassKinds> kinds = {record.RefinementBits, record.FlagBits,
                                                       record.KBits + record.RunBits};
        for (size_t kind = 0; kind < kinds.size(); ++kind) {
            bits.Bits[kind] += kinds[kind];
            map.KindBits[kind] += kinds[kind];
            if (bitPlane >= 0) map.BitPlaneBits[size_t(bitPlane)] += kinds[kind];
        }
        if (ended) {
            const PassKind kind = kinds[2] > 0   ? PassKind::RunLength
                                  : kinds[1] > 0 ? PassKind::Significance
                                                 : PassKind::Refinement;
            map.Cut = {true, visit.Pass, visit.Band, visit.Plane, bitPlane, kind};
        }
    }
    map.UnusedBits = int64_t(words) * 32 - std::min(Codec.ReadAt(), int64_t(words) * 32);
    return map;
}

std::vector<uint32_t> CutStream(const uint32_t* words, int32_t length, int32_t cut) {
    std::vector<uint32_t> out(words, words + cut);
    // Word 0 holds the budget of a stream that filled it, and a cut is filled to its end.
    if (cut < length) out[0] = static_cast<uint32_t>(cut);
    // The header's first 16 bits are the budget's low 16 bits.
    out[1] = (out[1] & 0x0000FFFFu) | (static_cast<uint32_t>(cut) & 0xFFFFu) << 16;
    return out;
}
