// cPrefixDecoder. A decoder given c words reads nothing past word c - 1, and every read past it
// gives 0, which changes no coefficient. So the picture of c words is the one the passes give
// up to the visit in which the reads reach word c, plus what that visit makes of its bits
// with 0s after the end; every later visit changes nothing. Going on to a longer prefix means
// undoing that one visit (its band's coefficients are saved before it, when its bits might
// reach the end) and decoding on from there.
#include "codec/PrefixDecoder.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kNoMemory = "There is not enough memory to decode the stream.";

// Rows of a band of a plane, copied out and back in raster order. A band may hold no
// coefficients: it has nothing to copy.
template <typename T> void CopyBandOut(const T* base, const BandDesc& band, std::vector<T>& out) {
    out.resize(size_t(band.Cols) * size_t(band.Rows));
    if (out.empty()) return;
    for (int32_t y = 0; y < band.Rows; ++y)
        std::memcpy(out.data() + size_t(y) * size_t(band.Cols),
                    base + int64_t(band.FirstRow + y) * band.Stride + band.FirstCol,
                    size_t(band.Cols) * sizeof(T));
}

template <typename T> void CopyBandIn(T* base, const BandDesc& band, const std::vector<T>& in) {
    if (in.empty()) return;
    for (int32_t y = 0; y < band.Rows; ++y)
        std::memcpy(base + int64_t(band.FirstRow + y) * band.Stride + band.FirstCol,
                    in.data() + size_t(y) * size_t(band.Cols), size_t(band.Cols) * sizeof(T));
}

// The name of band j of a layout of `levels` levels.
std::string BandName(const CodecParams& params, int32_t levels, int32_t band) {
    if (params.Partition > 0) return "block " + std::to_string(band);
    if (band == 0) return "LL";
    static const char* const kinds[] = {"HL", "HH", "LH"};
    const int32_t fromCoarsest = (band - 1) / 3;
    return kinds[(band - 1) % 3] + std::to_string(levels - fromCoarsest);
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
    Codec.ReadHeader();
    if (!Codec.DecompressError.empty()) {
        Error = Codec.DecompressError;
        Codec.Allocate(0);
        return false;
    }
    Whole = count;
    return true;
}

cPrefixDecoder::Visit cPrefixDecoder::VisitAt(int64_t index) {
    const int32_t planes = Codec.Params.Color == 1 ? 3 : 1;
    const auto plane = static_cast<int32_t>(index % planes);
    const auto band = static_cast<int32_t>(index / planes % Codec.BandCount);
    const auto pass = static_cast<int32_t>(index / planes / Codec.BandCount);
    BandDesc* bands[] = {Codec.BandsY.get(), Codec.BandsU.get(), Codec.BandsV.get()};
    return {bands[plane] + band, pass, band, plane};
}

bool cPrefixDecoder::LayOut() {
    Codec.Capacity = Whole;
    Codec.ReadHeader();
    Decoded = 0;
    if (!Codec.LayOut()) {
        Error = kNoMemory;
        return false;
    }
    const int32_t planes = Codec.Params.Color == 1 ? 3 : 1;
    Visits = int64_t(Codec.LayoutLevels + 8) * Codec.BandCount * planes;
    Next = 0;
    Pending = false;
    return true;
}

bool cPrefixDecoder::Restart() {
    if (!LayOut()) return false;
    Coefficients.AllocateYUV(Codec.Width, Codec.Height);
    if (Coefficients.PlaneCount() == 0 || !Codec.SymbolBuffer()) {
        Error = kNoMemory;
        Coefficients = cImage();
        return false;
    }
    Coefficients.Clear();
    return true;
}

void cPrefixDecoder::Save(const Visit& visit) {
    SavedBand = *visit.Band;
    SavedOffset = Codec.ReadOffset();
    CopyBandOut(Coefficients.PlanePointer(visit.PlaneIndex), *visit.Band, SavedSamples);
}

void cPrefixDecoder::Restore(const Visit& visit) {
    *visit.Band = SavedBand;
    Codec.SeekRead(SavedOffset);
    CopyBandIn(Coefficients.PlanePointer(visit.PlaneIndex), SavedBand, SavedSamples);
}

int64_t cPrefixDecoder::ReadBits() const {
    return std::min(Codec.ReadOffset(), int64_t(Codec.Capacity) * 32);
}

bool cPrefixDecoder::Decode(int32_t words, cImage& picture) {
    words = std::clamp(words, static_cast<int32_t>(kMinBudgetWords), Whole);
    if (Decoded == 0 || words < Decoded) {
        if (!Restart()) return false;
    } else if (Pending) {
        Restore(VisitAt(Next));
    }
    Pending = false;
    Codec.Capacity = words;
    const int64_t end = int64_t(words) * 32;
    for (; Next < Visits; ++Next) {
        const Visit visit = VisitAt(Next);
        const BandDesc& band = *visit.Band;
        // A visit reads at most a refinement bit or a 17-bit symbol per coefficient, the flag
        // and k: only a visit that might reach the end is saved to be undone.
        const bool coded = band.Threshold >= 1 && band.Threshold <= 64;
        if (coded && ReadBits() + 18 * int64_t(band.Cols) * band.Rows + 5 >= end) Save(visit);
        Codec.DecodeBand(Coefficients.PlanePointer(visit.PlaneIndex), *visit.Band,
                         Codec.Symbols.get());
        if (Codec.ReadExhausted()) {
            Pending = true;
            break;
        }
    }
    Decoded = words;

    // A picture of this size from an earlier prefix is filled again rather than reallocated.
    if (picture.Format != FORMAT_YUV || picture.Owned == 0 || picture.Width != Codec.Width ||
        picture.Height != Codec.Height)
        picture.AllocateYUV(Codec.Width, Codec.Height);
    for (int p = 0; p < picture.PlaneCount(); ++p)
        std::copy_n(Coefficients.PlanePointer(p), picture.PlaneSize(p), picture.PlanePointer(p));
    if (picture.PlaneCount() == 0 ||
        !Codec.CodecFilter.InverseImage(picture, Codec.Params.Levels)) {
        Error = kNoMemory;
        picture = cImage();
        return false;
    }
    picture.ShiftUp(1);
    return true;
}

StreamMap cPrefixDecoder::Map(int32_t words) {
    words = std::clamp(words, static_cast<int32_t>(kMinBudgetWords), Whole);
    StreamMap map;
    map.Words = words;
    if (!LayOut()) return map;
    const int32_t planes = Codec.Params.Color == 1 ? 3 : 1;
    for (int32_t p = 0; p < planes; ++p)
        for (int32_t j = 0; j < Codec.BandCount; ++j)
            map.Bands.push_back({p, j, BandName(Codec.Params, Codec.LayoutLevels, j), {}});
    Codec.Capacity = words;

    // The steps of DecodeBand one by one, each measured by the bits it read. A visit reads a
    // refinement bit for each coefficient already significant, and the symbols of the others;
    // how many of each there are is all it takes.
    for (; Next < Visits && !Codec.ReadExhausted(); ++Next) {
        const Visit visit = VisitAt(Next);
        BandDesc& band = *visit.Band;
        const int32_t a = band.Threshold;
        band.Threshold = a >> 1;
        if (a > 64 || a == 0) continue;
        BandBits& bits = map.Bands[size_t(visit.PlaneIndex * Codec.BandCount + visit.BandIndex)];
        const int32_t bitPlane = FloorLog2(a);
        const auto step = [&](PassKind kind, auto&& read) {
            const int64_t start = ReadBits();
            read();
            const int64_t spent = ReadBits() - start;
            bits.Bits[size_t(kind)] += spent;
            map.KindBits[size_t(kind)] += spent;
            map.BitPlaneBits[size_t(bitPlane)] += spent;
            if (Codec.ReadExhausted() && !map.Cut.Inside)
                map.Cut = {true, visit.Pass, visit.BandIndex, visit.PlaneIndex, bitPlane, kind};
        };
        step(PassKind::Refinement,
             [&] { Codec.SkipBits(int64_t(band.Cols) * band.Rows - band.Remaining); });
        if (band.Remaining == 0) continue;
        bool flagged = false;
        step(PassKind::Significance, [&] { flagged = Codec.GetBits(1) == 1; });
        if (!flagged) continue;
        step(PassKind::RunLength, [&] { band.Remaining -= Codec.RunLengthCount(band.Remaining); });
    }
    map.UnusedBits = int64_t(words) * 32 - ReadBits();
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
