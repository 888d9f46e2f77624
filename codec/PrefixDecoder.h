// cPrefixDecoder: the prefixes of one embedded stream decoded one after the other, each to
// exactly the picture that Decompress gives for those words alone, with the passes that two
// prefixes share decoded once; the map of where a stream's bits go; and the coder made
// visible: each visit's bits, the decoded coefficients of a prefix and the entropy of what its
// bits code.
#pragma once

#include "codec/CodecParams.h"
#include "codec/ImageCompression.h"
#include "codec/StreamTrace.h"
#include "image/Image.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What the bits of a band visit carry: refinement bits, the flag that says whether the visit
// holds significance symbols, and the run-length code of those symbols (k and the groups).
enum class PassKind : int32_t { Refinement = 0, Significance = 1, RunLength = 2 };
inline constexpr int32_t kPassKinds = 3;
// "refinement", "significance" or "run-length".
const char* PassKindName(PassKind kind);

// The bits that one band of one plane takes in a stream, by kind.
struct BandBits {
    // 0 for Y, 1 for U, 2 for V.
    int32_t Plane = 0;
    int32_t Band = 0;
    // The subband's name ("LL5", "HL5", "HH5", "LH5", ..., "LH1"); "block j" in a block grid.
    std::string Name;
    std::array<int64_t, kPassKinds> Bits{};
    // The first-order entropy of the band's decoded coefficients (EntropyBitsOf), beside the
    // bits the stream spent on them; 0 until cPrefixDecoder::AddEntropy fills it.
    double EntropyBits = 0.0;

    int64_t Total() const { return Bits[0] + Bits[1] + Bits[2]; }
};

// Where a stream ends among its passes.
struct StreamCut {
    // False when every pass was read whole: the encoder never filled its budget.
    bool Inside = false;
    // The visit during which the last word was read: its pass, band, plane and bit plane, and
    // the kind of bits being read.
    int32_t Pass = 0;
    int32_t Band = 0;
    int32_t Plane = 0;
    int32_t BitPlane = 0;
    PassKind Kind = PassKind::Refinement;
};

// Where the bits of a stream go. Word 0, the header, the bands and the unused bits add up to
// the stream's length.
struct StreamMap {
    int32_t Words = 0;
    int64_t Word0Bits = 32;
    int64_t HeaderBits = 68;
    // Every band of Y, then (with colour) every band of U and of V.
    std::vector<BandBits> Bands;
    // The bits of the visits at threshold 2^p, and of each kind, over all bands.
    std::array<int64_t, kBitPlanes> BitPlaneBits{};
    std::array<int64_t, kPassKinds> KindBits{};
    // Bits after the last one read: the padding of a last word the encoder did not fill.
    int64_t UnusedBits = 0;
    StreamCut Cut;
    // The bands' EntropyBits added up, filled by cPrefixDecoder::AddEntropy; set against the
    // bits the bands take (KindBits added up).
    double EntropyBits = 0.0;

    // The entry of that band of that plane (both there).
    const BandBits& BandAt(int32_t plane, int32_t band) const;
};

// The band of `plane` (0 to 2) a map entry names, in the text a user reads: "Y LL", "U HL3".
std::string BandLabel(const BandBits& band);

// The name of band `band` of a stream's layout of `levels` levels (the codec's BandLevels): the
// subband's ("LL5", "HL5", "HH5", "LH5", ..., "LH1"), or "block j" in a block grid.
std::string LayoutBandName(const CodecParams& params, int32_t levels, int32_t band);

class cPrefixDecoder {
  public:
    // Why Open refused the stream or a decoding ran out of memory, as one sentence.
    std::string Error;

    // Take a copy of the stream's `count` words (word 0 included, at least 4) and check its
    // header as Decompress does, with maxPixels. False, Error saying why, when it is refused.
    bool Open(const uint32_t* words, int32_t count, int64_t maxPixels = kMaxPictureSamples);
    // The same with the words of a stream read from a file, which are taken over rather than
    // copied: the stream is left without storage.
    bool Open(cBitStream& stream, int64_t maxPixels = kMaxPictureSamples);

    // Words of the stream taken, and what its header says.
    int32_t Length() const { return Whole; }
    const uint32_t* Words() const { return Codec.Words.get(); }
    int32_t Width() const { return Codec.Width; }
    int32_t Height() const { return Codec.Height; }
    const CodecParams& Params() const { return Codec.Params; }

    // The picture that the first `words` words (kMinBudgetWords to Length) decode to, in YUV as
    // Decompress leaves it; a YUV picture of the stream's size keeps its planes. A prefix at least
    // as long as the previous one goes on from where that one ended; a shorter one starts over.
    // False (Error saying why) without memory.
    bool Decode(int32_t words, cImage& picture);

    // Where the bits of the first `words` words (kMinBudgetWords to Length) go. It takes no
    // planes: what a visit reads follows from the counts of its band alone. The next Decode
    // starts over.
    StreamMap Map(int32_t words);

    // Every visit of the first `words` words (kMinBudgetWords to Length) that holds something (a
    // threshold of 1 to 64, a band with coefficients), in the stream's order, up to the visit
    // in which the stream ends; a visit that would start at or past its last bit is not
    // listed. Like Map it takes no planes, and the next Decode starts over. Every bit after
    // the header is in one visit but the unused bits of the map: the visits' Bits add up to
    // 32 * words - 100 - Map(words).UnusedBits.
    std::vector<VisitTrace> Trace(int32_t words);
    // The same visits handed to `each` one by one as they are read, none of them kept.
    void Trace(int32_t words, const std::function<void(const VisitTrace&)>& each);

    // The coefficients the first `words` words (kMinBudgetWords to Length) decode to, before
    // the inverse transform, and the bands of each plane; a prefix goes on from the previous
    // Decode or Coefficients as Decode does. False (Error saying why) without memory.
    bool Coefficients(int32_t words, CoefficientCut& cut);

    // Fill the EntropyBits of the bands of a map that Map made, and its total, from the
    // coefficients that its prefix (map.Words) decodes to (as Coefficients decodes them), one
    // band at a time: beside the coding's own memory (one byte a coefficient), only the
    // largest band's values. False (Error saying why) without memory.
    bool AddEntropy(StreamMap& map);

  private:
    cImageCompression Codec;
    // Decode the first `words` words (already clamped) into the codec's groups, going on from
    // the latest prefix decoded when it is no longer. False (Error saying why) without memory.
    bool DecodeVisits(int32_t words);

    // Words of the stream taken.
    int32_t Whole = 0;
    // Words of the latest prefix decoded; 0 when the next Decode starts over.
    int32_t Decoded = 0;
    // The next visit in the stream's order.
    int64_t Next = 0;
    // When the latest prefix ended inside visit Next: what that visit changed, to undo it and
    // go on from there.
    bool Pending = false;
    cImageCompression::VisitMark PendingMark;
};

// The first `cut` words (kMinBudgetWords to length) of a stream as compressing at a budget of
// that many words writes them: word 0 and the header's budget field say so.
std::vector<uint32_t> CutStream(const uint32_t* words, int32_t length, int32_t cut);
