// cImageCompression: the embedded codec. Compress transforms a YUV picture with the codec's own
// lifting filter and codes its coefficients band by band, bit plane by bit plane, into the
// object's own bit stream until the budget is used up; Decompress rebuilds the picture from
// the stream's words alone.
//
// The compressed stream
// ---------------------
// A stream is a sequence of 32-bit words; its file stores each word least significant byte
// first. Word 0 is the value of WritePos when the stream was finished: the budget when the
// stream filled (the file then holds exactly budget words), otherwise the number of words after
// word 0 (the last of them partial, its unused low bits 0). Coded bits start at bit 31 of
// word 1; every field is written most significant bit first and may straddle two words.
//
//   field                bits  content
//   budget                 16  the stream's capacity in words, word 0 included (low 16 bits;
//                              the decoder ignores it)
//   width                  16  Width, 1 to 65535
//   height                 16  Height, 1 to 65535 (Width * Height at most kMaxPictureSamples)
//   colour                  1  Color: 1 when the chroma planes U and V are coded
//   chroma shift            3  ChromaShift
//   levels                  4  Levels: the wavelet transform's levels
//   significance limit      4  SigLimit (streams written here always carry 1)
//   partition               8  Partition, two's complement
//   passes             the rest
//
// The header takes 68 bits: words 1 and 2 and the top 4 bits of word 3. The passes follow:
// for pass i = 0 to LayoutLevels + 7 and band j = 0 to BandCount - 1, a visit of Y band j,
// then (with colour) of U band j and V band j. A visit of a band whose threshold a (halved
// after every visit) is 1 to 64 holds, in order:
//   - one refinement bit per already significant coefficient, in raster order: 1 when the
//     remaining magnitude reaches a (which is then subtracted);
//   - when coefficients are left to become significant: a flag, 1 when any of them reaches a;
//   - after a 1 flag: k in 4 bits, then the run-length code of the significance symbols with
//     runs of up to 2^k - 1 zeros: 0 for 2^k zeros (or the zeros that end the band), and
//     1, the run r in k bits and the sign (1 negative) for r zeros and one significant
//     coefficient.
// The encoder stops at the start of the band in which the stream filled. Because bits are only
// ever appended, any prefix of whole words is a stream of its own: decoding the first c words
// gives the picture that a budget of c words gives; bits past the end read as 0.
#pragma once

#include "codec/BandLayout.h"
#include "codec/BitStream.h"
#include "codec/CodecParams.h"
#include "image/Image.h"
#include "wavelet/WaveletPelk.h"

#include <cstdint>
#include <memory>
#include <string>

class cImageCompression : public cBitStream {
  public:
    // Set by the caller before Compress; taken from the header by Decompress.
    CodecParams Params;
    // Size of the coded picture: set by Compress, read from the header by Decompress.
    int32_t Width = 0;
    int32_t Height = 0;
    // Why the latest Compress coded nothing, as one sentence; empty when it coded.
    std::string CompressError;
    // Why the latest Decompress refused its stream, as one sentence; empty when it decoded.
    std::string DecompressError;

    // Code the picture (RGB, monochrome or YUV, converted to YUV in place) into the stream,
    // whose buffer it allocates at the budget; the picture is consumed. When
    // CheckCompressInput finds a fault, or memory runs out, nothing is coded: the stream is
    // left without storage (WriteToFile then writes an empty file), the picture is left as it
    // was, and CompressError says why.
    void Compress(cImage& picture);
    // Rebuild the picture from the stream's words and capacity; fields and bits past the end
    // read as 0 (a stream without words gives a picture 0 x 0). A header refused by
    // CheckStreamHeader is refused before anything is allocated; it, or a picture that cannot
    // be allocated, leaves the picture empty (Owned 0, Format 0), and DecompressError says why.
    // The write side of the stream is left as it was, so a compressed stream can still be saved.
    void Decompress(cImage& picture);

  private:
    // The codec tests' one way in.
    friend struct cCodecTestAccess;

    // HalfOf(Width): the width of the chroma planes.
    int32_t HalfWidth = 0;
    // Levels of the forward and inverse transform, equal to Levels.
    int32_t TransformLevels = 0;
    // The codec's own lifting filter.
    cWavelet_Pelk CodecFilter;

    // Band layout per plane; band j of the three arrays is coded in the same step.
    std::unique_ptr<BandDesc[]> BandsY;
    std::unique_ptr<BandDesc[]> BandsU;
    std::unique_ptr<BandDesc[]> BandsV;
    // Bands per plane.
    int32_t BandCount = 0;
    // Levels of the band layout; the coding loops run LayoutLevels + 8 passes.
    int32_t LayoutLevels = 0;
    // Coefficients in the largest band; the symbol buffer holds one more byte.
    int32_t SymbolCapacity = 0;

    // Per-coefficient significance hit counters of each plane; exist during one call only.
    std::unique_ptr<int8_t[]> StateY;
    std::unique_ptr<int8_t[]> StateU;
    std::unique_ptr<int8_t[]> StateV;
    // Symbols of one band visit (1 positive, 255 negative, 0 insignificant); exists during one
    // call only.
    std::unique_ptr<uint8_t[]> Symbols;
    // Significant and insignificant symbols of the encoder's latest significance pass.
    int32_t SigCount = 0;
    int32_t InsigCount = 0;
    // SigLimit in force.
    int32_t ActiveSigLimit = 1;

    // (Re)allocate the hit counters of the three planes, all 0; false (and none) without memory.
    bool AllocateStates();
    void FreeStates();

    // Three new band arrays of `count` bands, or none of them; BandCount follows.
    bool NewBandArrays(int32_t count);
    // Dyadic layout over `levels` levels: 3 * levels + 1 bands per plane, coarse to fine.
    // False (and no bands) when the band arrays cannot be allocated.
    bool LayoutDyadic(int32_t levels, int32_t chromaShift);
    // Block grid of partition P (1 to Width and Height): f x f bands in rings from the top-left
    // corner. False (and no bands) when the band arrays cannot be allocated.
    bool LayoutBlockGrid(int32_t partition, int32_t chromaShift);
    // The layout of Params for the coded picture, and the symbol buffer that it needs.
    bool LayoutAndSymbols();

    // One encoder visit of a band at its current threshold, which it halves.
    void EncodeBand(int16_t* plane, BandDesc& band, int8_t* state, uint8_t* symbols);
    // The refinement bits of a visit at threshold a.
    void EncodeRefinement(int16_t* plane, const BandDesc& band, const int8_t* state, int32_t a);
    // The significance symbols of a visit at threshold a; sets SigCount and InsigCount and
    // returns the number of symbols.
    int32_t EncodeSignificance(int16_t* plane, const BandDesc& band, int8_t* state, int32_t a,
                               uint8_t* symbols);
    // Write k in 4 bits, then the run-length code of `count` symbols with runs of up to 2^k - 1.
    void RunLengthEncode(const uint8_t* symbols, int32_t count, int32_t k);

    // One decoder visit of a band at its current threshold, which it halves.
    void DecodeBand(int16_t* plane, BandDesc& band, int8_t* state, uint8_t* symbols);
    // Read the refinement bits of a visit at threshold a and move the coefficients away from 0.
    void DecodeRefinement(int16_t* plane, const BandDesc& band, const int8_t* state, int32_t a);
    // Read k and decode `count` symbols; zeros still owed at the end are dropped.
    void RunLengthDecode(uint8_t* symbols, int32_t count);
    // Apply decoded symbols at threshold a; returns the number of hits.
    int32_t ApplySignificance(int16_t* plane, const BandDesc& band, int8_t* state,
                              const uint8_t* symbols, int32_t a);

    // Leave the stream without storage and free the per-call arrays: Compress coded nothing.
    void RefuseCompress(std::string reason);
    void WriteHeader();
    void CodingLoop(cImage& picture);
    void DecodingLoop(cImage& picture);
};
