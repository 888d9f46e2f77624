// cPrefixDecoder. A decoder given c words reads nothing past word c - 1, and every read past it
// gives 0, which changes no coefficient. So the picture of c words is the one the passes give
// up to the visit in which the reads reach word c, plus what that visit makes of its bits
// with 0s after the end; every later visit changes nothing. Going on to a longer prefix means
// undoing that one visit and decoding on from there.
#include "codec/PrefixDecoder.h"

#include <algorithm>
#include <new>

namespace {

constexpr const char* kNoMemory = "There is not enough memory to decode the stream.";

} // namespace

std::string LayoutBandName(const CodecParams& params, int32_t levels, int32_t band) {
    // Partitioned layouts name each band as a block by its index; otherwise the band's place among
    // the dyadic levels gives its subband name.
    if (params.Partition > 0) return "block " + std::to_string(band);
    return SubBandName(DyadicBandKind(levels, band));
}

const char* PassKindName(PassKind kind) {
    switch (kind) {
    case PassKind::Refinement:
        return "refinement";
    case PassKind::Significance:
        return "significance";
    case PassKind::RunLength:
        return "run-length";
    }
    // Reached only for a value outside the three kinds.
    return "";
}

const BandBits& StreamMap::BandAt(int32_t plane, int32_t band) const {
    // The plane and band must be in Bands, since the result of find_if is dereferenced unchecked.
    return *std::find_if(Bands.begin(), Bands.end(), [&](const BandBits& bits) {
        return bits.Plane == plane && bits.Band == band;
    });
}

std::string BandLabel(const BandBits& band) {
    static const char* const planes[] = {"Y", "U", "V"};
    // Plane must be 0, 1 or 2.
    return std::string(planes[band.Plane]) + " " + band.Name;
}

bool cPrefixDecoder::Open(const uint32_t* words, int32_t count, int64_t maxPixels) {
    cBitStream stream;
    // A stream shorter than kMinBudgetWords is not loaded, so the second Open reports it as too
    // short; a failed load of a long enough stream is reported as lack of memory.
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
    // A stream without words counts as empty and fails the length check below.
    const int32_t count = stream.Words ? stream.Capacity : 0;
    if (count < kMinBudgetWords) {
        Error = "A stream holds at least " + std::to_string(kMinBudgetWords) + " words.";
        return false;
    }
    Codec.TakeWords(stream);
    Codec.MaxPixels = maxPixels;
    // On failure the codec's error is passed on, its storage is resized to zero, and Whole stays
    // 0.
    if (!Codec.StartDecoding(false)) {
        Error = Codec.DecompressError;
        Codec.Allocate(0);
        return false;
    }
    Whole = count;
    return true;
}

bool cPrefixDecoder::DecodeVisits(int32_t words) {
    const VisitSchedule& visits = Codec.Schedule();
    // Visits only add bits, so a shorter prefix, or a first call, must start over from fresh
    // coefficients. A longer prefix only needs the pending visit undone with the mark taken before
    // it, and decoding resumes at that same visit.
    if (Decoded == 0 || words < Decoded) {
        Decoded = 0;
        Next = 0;
        if (!Codec.StartDecoding(true)) {
            Error = kNoMemory;
            return false;
        }
    } else if (Pending) {
        Codec.UndoVisit(visits.At(Next), PendingMark);
    }
    Pending = false;
    // DecodeVisit returns true once its reads reach the prefix's end. That visit stays pending
    // with its mark, and no later visit is run, because with zeros past the end they would change
    // nothing.
    for (; Next < visits.Count(); ++Next) {
        const Visit visit = visits.At(Next);
        const cImageCompression::VisitMark mark = Codec.MarkOf(visit);
        if (Codec.DecodeVisit(visit, words)) {
            Pending = true;
            PendingMark = mark;
            break;
        }
    }
    // With Decoded set, a later call with at least this many words resumes here. For example,
    // after 100 words a call with 150 redoes only the visit cut at word 100 and those after it.
    Decoded = words;
    return true;
}

bool cPrefixDecoder::Decode(int32_t words, cImage& picture) {
    if (!DecodeVisits(std::clamp(words, static_cast<int32_t>(kMinBudgetWords), Whole))) {
        picture = cImage();
        return false;
    }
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
    // Map decodes from scratch and leaves the codec out of step with Next and Pending, so zeroing
    // Decoded makes the next DecodeVisits start over.
    Decoded = 0;
    if (!Codec.StartDecoding(false)) return map;
    const VisitSchedule& visits = Codec.Schedule();
    for (int32_t p = 0; p < visits.Planes; ++p)
        for (int32_t j = 0; j < visits.Bands; ++j)
            map.Bands.push_back(
                {p, j, LayoutBandName(Codec.Params, Codec.BandLevels(), j), {}, 0.0});

    // Each visit's record, summed: what a visit reads follows from its band's counts alone.
    bool ended = false;
    for (int64_t index = 0; index < visits.Count() && !ended; ++index) {
        const Visit visit = visits.At(index);
        VisitRecord record;
        ended = Codec.DecodeVisit(visit, words, &record);
        // A visit that read nothing adds nothing to the sums, but the cut visit is still recorded
        // even when it read no bits.
        if (record.Bits() == 0 && !ended) continue;
        const int32_t bitPlane = BitPlaneOf(Codec.BandOf(visit), visit.Pass);
        // Bands was filled plane by plane, so a visit's band sits at Plane * Bands + Band.
        BandBits& bits = map.Bands[size_t(visit.Plane * visits.Bands + visit.Band)];
        const std::array<int64_t, kPassKinds> kinds = {record.RefinementBits, record.FlagBits,
                                                       record.KBits + record.RunBits};
        for (size_t kind = 0; kind < kinds.size(); ++kind) {
            bits.Bits[kind] += kinds[kind];
            map.KindBits[kind] += kinds[kind];
            // A negative bitPlane leaves the per-plane sums alone, while the per-band and per-kind
            // sums still count the bits.
            if (bitPlane >= 0) map.BitPlaneBits[size_t(bitPlane)] += kinds[kind];
        }
        if (ended) {
            // The cut visit's kind is the first with bits, checked in the order run-length,
            // significance, refinement.
            const PassKind kind = kinds[2] > 0   ? PassKind::RunLength
                                  : kinds[1] > 0 ? PassKind::Significance
                                                 : PassKind::Refinement;
            map.Cut = {true, visit.Pass, visit.Band, visit.Plane, bitPlane, kind};
        }
    }
    // The min keeps reads that ran past the end from giving a negative count. With 100 words (3200
    // bits) and reads stopping at 3150, 50 bits are unused.
    map.UnusedBits = int64_t(words) * 32 - std::min(Codec.ReadAt(), int64_t(words) * 32);
    return map;
}

std::vector<VisitTrace> cPrefixDecoder::Trace(int32_t words) {
    std::vector<VisitTrace> trace;
    Trace(words, [&](const VisitTrace& visit) { trace.push_back(visit); });
    return trace;
}

void cPrefixDecoder::Trace(int32_t words, const std::function<void(const VisitTrace&)>& each) {
    words = std::clamp(words, static_cast<int32_t>(kMinBudgetWords), Whole);
    Decoded = 0;
    if (!Codec.StartDecoding(false)) return;
    const VisitSchedule& visits = Codec.Schedule();
    const int64_t end = int64_t(words) * 32;
    // The loop stops as soon as the read position reaches the prefix's end, so visits after the
    // cut are never traced.
    for (int64_t index = 0; index < visits.Count() && Codec.ReadAt() < end; ++index) {
        const Visit visit = visits.At(index);
        const BandDesc& band = Codec.BandOf(visit);
        const int32_t bitPlane = BitPlaneOf(band, visit.Pass);
        VisitRecord record;
        const bool ended = Codec.DecodeVisit(visit, words, &record);
        // Such a visit is still decoded so that the read position moves on, but it is not
        // reported.
        if (bitPlane < 0 || band.Rect.Area() == 0) continue;
        VisitTrace entry;
        entry.Pass = visit.Pass;
        entry.Band = visit.Band;
        entry.BandName = LayoutBandName(Codec.Params, Codec.BandLevels(), visit.Band);
        entry.Plane = visit.Plane;
        // A bitPlane of 3 gives a threshold of 8.
        entry.Threshold = 1 << bitPlane;
        // Word 0 lies before the header.
        entry.StartBit = record.StartBit - 32;
        entry.Bits = record.Bits();
        entry.RefinementBits = record.RefinementBits;
        entry.FlagBits = record.FlagBits;
        entry.K = record.K;
        entry.KBits = record.KBits;
        entry.RunBits = record.RunBits;
        entry.SignificantBefore = record.SignificantBefore;
        entry.InsignificantBefore = record.InsignificantBefore;
        entry.NewlySignificant = record.NewlySignificant;
        // The words a prefix needs to hold the whole visit, rounded up and at least
        // kMinBudgetWords. Starting at bit 100 with 50 bits gives (150 + 31) / 32 = 5.
        entry.WholeWords = static_cast<int32_t>(
            std::max(kMinBudgetWords, (record.StartBit + record.Bits() + 31) / 32));
        entry.EndsStream = ended;
        each(entry);
    }
}

bool cPrefixDecoder::Coefficients(int32_t words, CoefficientCut& cut) {
    words = std::clamp(words, static_cast<int32_t>(kMinBudgetWords), Whole);
    cut = CoefficientCut();
    // Unlike Map and Trace, this keeps DecodeVisits' state, so a later call can resume from it.
    if (!DecodeVisits(words)) return false;
    cut.Words = words;
    const VisitSchedule& visits = Codec.Schedule();
    cut.Planes.resize(size_t(visits.Planes));
    for (int32_t p = 0; p < visits.Planes; ++p) {
        CutPlane& plane = cut.Planes[size_t(p)];
        plane.Plane = p;
        // Planes after the first have half the width and the full height.
        plane.Width = p == 0 ? Codec.Width : HalfOf(Codec.Width);
        plane.Height = Codec.Height;
        try {
            plane.Coefficients.resize(size_t(plane.Width) * size_t(plane.Height));
        } catch (const std::bad_alloc&) {
            // The cut is reset, so a failure never leaves some planes filled and others not.
            cut = CoefficientCut();
            Error = kNoMemory;
            return false;
        }
        Codec.DecodedCoefficients(p, plane.Coefficients.data());
        for (int32_t j = 0; j < visits.Bands; ++j) {
            const BandDesc& band = Codec.BandOf({0, j, p});
            // A band that starts at 64 * 2^s is visited at 64 in pass s.
            plane.Bands.push_back({j, LayoutBandName(Codec.Params, Codec.BandLevels(), j),
                                   band.Rect, FloorLog2(band.Threshold) - 6});
        }
    }
    return true;
}

bool cPrefixDecoder::AddEntropy(StreamMap& map) {
    if (!DecodeVisits(std::clamp(map.Words, static_cast<int32_t>(kMinBudgetWords), Whole)))
        return false;
    // The largest band sets the buffer's size, so one buffer serves every band in turn.
    int64_t largest = 0;
    for (const BandBits& bits : map.Bands)
        largest = std::max(largest, Codec.BandOf({0, bits.Band, bits.Plane}).Rect.Area());
    std::vector<int16_t> values;
    try {
        values.resize(size_t(largest));
    } catch (const std::bad_alloc&) {
        Error = kNoMemory;
        return false;
    }
    map.EntropyBits = 0.0;
    for (BandBits& bits : map.Bands) {
        const int64_t count = Codec.BandOf({0, bits.Band, bits.Plane}).Rect.Area();
        Codec.DecodedBand(bits.Plane, bits.Band, values.data());
        // Only the first count values belong to this band; the rest of the buffer is left over
        // from larger bands.
        bits.EntropyBits = EntropyBitsOf(values.data(), count);
        map.EntropyBits += bits.EntropyBits;
    }
    return true;
}

std::vector<uint32_t> CutStream(const uint32_t* words, int32_t length, int32_t cut) {
    // Cut must not exceed length, since the first cut words are copied as they are.
    std::vector<uint32_t> out(words, words + cut);
    // Word 0 holds the budget of a stream that filled it, and a cut is filled to its end.
    if (cut < length) out[0] = static_cast<uint32_t>(cut);
    // The header's first 16 bits are the budget's low 16 bits.
    out[1] = (out[1] & 0x0000FFFFu) | (static_cast<uint32_t>(cut) & 0xFFFFu) << 16;
    return out;
}
