// cImageCompression: the embedded codec. Compress transforms a YUV picture with the codec's own
// lifting filter and codes its coefficients band by band, bit plane by bit plane, into the
// object's own bit stream until the budget is used up; Decompress rebuilds the picture from
// the stream's words alone. This comment is the whole format: a decoder can be written from it.
//
// Words and bits
// --------------
// A stream is a sequence of 32-bit words; its file stores each word least significant byte
// first, and a trailing partial word of a file is not part of the stream. Word 0 is the write
// position when the stream was finished: the budget when the stream filled (the file then
// holds exactly budget words), otherwise the number of words after word 0, the last of them
// partial (its unused low bits 0). A decoder ignores word 0 and reads from bit 31 of word 1
// downward, word after word; every field is most significant bit first and may straddle two
// words.
//
// The end: a decoder given c words (word 0 included) reads nothing past word c - 1. A field
// that runs past it reads 0 as a whole, and so does every later read. Bits are only ever
// appended, so the first c >= 4 words of a stream are a stream of their own: they decode to
// the picture that a budget of c words gives.
//
// The stream of a file: with n = word 0, at most n words when n is the budget (its low 16
// bits are the header's budget field), otherwise n + 1 (word 0 and the n words it counts);
// a file of exactly n + 1 words is all stream, since a stream that did not fill a budget
// larger than it by a multiple of 65536 words looks filled. Words after those are not part of
// the stream and are never decoded. Nor is anything past the largest stream the encoder can
// write for the header (at most v + 1 bits for each coefficient of a band visited v times
// with a threshold of 1 to 64, 6 bits for each such visit, the header, word 0 and the word at
// the write position) or past the word in which the passes end.
//
// Header
// ------
//   field                bits  content
//   budget                 16  the stream's capacity in words, word 0 included (low 16 bits;
//                              ignored)
//   width                  16  W (the encoder writes 1 to 65535)
//   height                 16  H (the encoder writes 1 to 65535)
//   colour                  1  C: 1 when the chroma planes U and V are coded
//   chroma shift            3  CS
//   levels                  4  L: levels of the wavelet transform
//   significance limit      4  1 (see below)
//   partition               8  P, two's complement: the band layout
// The header takes 68 bits: words 1 and 2 and the top 4 bits of word 3; the passes follow.
// Before allocating anything the decoder refuses W or H 0 (a picture without pixels, which is
// also what a stream cut before its height reads as), W * H above kMaxPictureSamples (or a
// lower cap set for untrusted streams), a significance limit other than 1 (the only one the
// encoder writes, and the one the passes below are defined for), and a layout that is not
// defined for the picture: P > 0 with P > W or P > H, or with C = 1 and bwc * g > HW (below);
// P <= 0 with L + P < 0.
//
// Planes and bands
// ----------------
// The picture is YUV 4:2:2: Y is W x H, U and V are HW x H with HW = HalfOf(W) = (W + 1) >> 1;
// each plane is stored row by row, its width the pitch. The decoder starts from planes of 0.
// Encoder and decoder divide every plane into the same bands, numbered from 0, each with a
// starting threshold 64 * 2^s; the chroma thresholds are those of luma times 2^CS. U and V
// have one layout but their own thresholds and counts. FloorLog2(x) is the floor of log2 |x|,
// 0 for x = 0.
//   P <= 0, dyadic over N = L + P levels: 3N + 1 bands. Over a plane, from cw = its width and
//     ch = H, for j = N - 1 down to 0: hw = HalfOf(cw), hh = HalfOf(ch); band 3j + 1 is
//     columns hw to cw - 1 of rows 0 to hh - 1, band 3j + 2 the same columns of rows hh to
//     ch - 1, band 3j + 3 columns 0 to hw - 1 of rows hh to ch - 1, all three at
//     64 * 2^(j + 1); then cw = hw and ch = hh. Band 0, columns 0 to cw - 1 of rows 0 to
//     ch - 1, starts at 64. The layout has N levels.
//   P > 0, block grid: bw = W / P, bwc = HW / P, bh = H / P (integer division); f is the
//     smaller of (W + bw - 1) / bw - 1 and (H + bh - 1) / bh - 1, g = f - 1; f * f bands,
//     and FloorLog2(g) + 1 levels when f >= 2, else 0. The block in block column m and block
//     row i takes luma columns from bw * m, bw of them (up to W when m = g), chroma columns
//     from bwc * m, bwc of them (up to HW when m = g), and rows from bh * i, bh of them (up to
//     H when i = g). With A = max(m, i), it starts at 64 for A = 0, else at
//     64 * 2^(FloorLog2(A) + 1). The bands go ring by ring, r = 0 to g: block row r from
//     column 0 to r, then block column r from row r - 1 up to row 0.
//
// Passes
// ------
// For pass = 0 to the layout's levels + 7, and within a pass for band j = 0, 1, ...: a visit
// of Y band j, then with C = 1 of U band j and of V band j. A visit takes a = the band's
// threshold and halves the threshold (a >> 1); unless 1 <= a <= 64 it holds nothing. A band
// that starts at 64 * 2^s is thus coded in passes s to s + 6, at a = 64, 32, ..., 1. A visit
// takes the band's coefficients in raster order (rows top to bottom, each left to right) and
// holds:
//   1. a refinement bit for every coefficient already significant: 1 when its remaining
//      magnitude is at least a (the encoder subtracts a). On a 1 the decoder moves the
//      coefficient v away from 0 by a: v + a when v > 0, else v - a.
//   2. when the band has coefficients not yet significant (R of them, at first all), a flag:
//      1 when any of them has a magnitude of at least a. After a 0 the visit ends.
//   3. after a 1: k in 4 bits, then the R symbols of those coefficients: 0 (still not
//      significant), + or - (significant now: the decoder sets v to +a or -a and lowers R; the
//      encoder keeps the magnitude less a). With M = 2^k they come in groups:
//        0             M zeros, or the zeros that end the band
//        1, r, sign    r zeros (r in k bits, below M), then one significant symbol; sign 1
//                      is negative
//      The encoder chooses k = min(FloorLog2(zeros / significants), 15) from the visit's
//      symbol counts, by integer division. The decoder takes R symbols and drops the zeros
//      still owed at the end.
// A decoded coefficient is the sum of the thresholds at which its bits were 1, with its
// symbol's sign; no rounding is added, and magnitudes above 127 come back as at most 127.
// The encoder stops before band j + 1 when a write into band j found the stream full (the
// chroma visits of band j still run and write nothing); a field that begins in the last word
// is kept in part. The decoder runs every pass: past the end every bit reads 0, so no
// refinement bit or flag changes anything, and a group cut after its 1 reads what it lost of r
// (a cut field is lost whole) and of the sign as 0, giving r zeros and a positive symbol.
//
// Transform
// ---------
// The encoder converts the picture to YUV, halves every sample toward zero (ShiftDown(1):
// -((-x) >> 1) for x < 0, else x >> 1) and transforms every plane over L levels. The decoder,
// after the passes, runs the inverse over L levels on every plane and doubles every sample
// (ShiftUp(1), kept to 16 bits); with C = 0 the chroma planes stay 0. Level 0 works on the
// whole plane, each further level on the top-left region HalfOf the sides of the one before:
// first every row of the region (cw samples), then every column (ch samples). The inverse
// undoes the last level first, columns before rows. A line x of n samples becomes the
// nL = HalfOf(n) low-pass samples L followed by the nH = n >> 1 high-pass samples H:
//   L[k] = (x[2k] + x[2k + 1]) >> 1 and H[k] = x[2k] - x[2k + 1] for k < nH, and
//   L[nL - 1] = x[n - 1] when n is odd; then H[k] += (L[k + 1] - L[k - 1] + 2) >> 2, with L
//   mirrored about its end samples: L[-1] = L[1] and L[nL] = L[nL - 2] (both L[0] when nL = 1).
// The inverse subtracts the same term from H[k], then x[2k] = L[k] + ((H[k] + 1) >> 1),
// x[2k + 1] = L[k] - (H[k] >> 1), and x[n - 1] = L[nL - 1] when n is odd. Shifts of negative
// values are arithmetic, and every stored sample is kept to 16 bits (two's complement).
#pragma once

#include "codec/BandLayout.h"
#include "codec/BitStream.h"
#include "codec/CodecParams.h"
#include "codec/PassKernels.h"
#include "image/Image.h"
#include "wavelet/WaveletPelk.h"

#include <cstdint>
#include <memory>
#include <string>

// Bits coded apart from a stream, to be laid into it afterwards.
class cBitRecord : public cBitStream {
  public:
    using cBitStream::BitsWritten;
    using cBitStream::Finish;
    using cBitStream::WriteCursor;
};

// One visit of the passes: pass, band, and plane (0 for Y, 1 for U, 2 for V).
struct Visit {
    int32_t Pass = 0;
    int32_t Band = 0;
    int32_t Plane = 0;
};

// The order of the visits: for each pass, for each band, Y (and with colour U and V).
struct VisitSchedule {
    int32_t Passes = 0;
    int32_t Bands = 0;
    int32_t Planes = 1;

    int64_t Count() const { return int64_t(Passes) * Bands * Planes; }
    Visit At(int64_t index) const {
        return {static_cast<int32_t>(index / Planes / Bands),
                static_cast<int32_t>(index / Planes % Bands), static_cast<int32_t>(index % Planes)};
    }
};

// The bit plane that a band visits in a pass: k for threshold 2^k, or -1 when the threshold is
// above 64 or below 1 and the visit holds nothing.
int32_t BitPlaneOf(const BandDesc& band, int32_t pass);

class cImageCompression : public cBitStream {
  public:
    // Set by the caller before Compress; taken from the header by Decompress.
    CodecParams Params;
    // Size of the coded picture: set by Compress, read from the header by Decompress.
    int32_t Width = 0;
    int32_t Height = 0;
    // Why the latest Compress coded nothing, as one sentence; empty when it coded.
    std::string CompressError;
    // Why the latest Decompress (or LoadStreamFile) refused its stream, as one sentence; empty
    // when it decoded.
    std::string DecompressError;
    // The largest picture, in pixels, that a stream header may describe; a cap for untrusted
    // streams, checked before anything is allocated.
    int64_t MaxPixels = kMaxPictureSamples;
    // Set by LoadStreamFile: the whole words the file holds, and the words its word 0 and
    // header say it should hold (0 when it is too short to tell). Fewer than expected means
    // the file was cut short; its words still decode, to a picture at a lower rate.
    int64_t FileWords = 0;
    int64_t ExpectedWords = 0;
    // The most words of the file that word 0 counts as the stream's: ExpectedWords, or one
    // more when the file holds exactly that many (see the stream of a file, above). A file
    // that holds more has words after its stream, which are not read.
    int64_t CountedWords = 0;
    // Threads Compress and Decompress may use: with 2 or more, the luma and chroma planes of a
    // colour picture of at least SideBySidePixels are transformed, and coded, side by side and
    // the bits laid into the stream in its order (the stream is the same bit for bit). Smaller
    // pictures gain nothing from a second thread.
    int32_t Threads = 1;
    int64_t SideBySidePixels = int64_t(1) << 20;
    // The threads this picture's work may use.
    int32_t ThreadsFor(int64_t pixels) const { return pixels >= SideBySidePixels ? Threads : 1; }
    // True: buffers are kept for the next call (the picture's planes by Compress, the passes'
    // groups, the decoded picture's planes), so that a program that codes picture after
    // picture touches no fresh memory. False: each is let go as soon as it has served, so that
    // a program that codes one picture needs the least memory at its peak.
    bool KeepBuffers = true;
    // The pass kernels: the fastest this processor runs, unless a test sets another table.
    const PassKernels* Kernels = &ChosenPassKernels();

    // Code the picture (RGB, monochrome or YUV, converted to YUV in place) into the stream,
    // whose buffer it allocates at the budget; the picture is consumed (without KeepBuffers it
    // is left empty, its planes let go as they are taken into the passes' groups, and so are
    // the groups once coded). When CheckCompressInput finds a
    // fault, or memory runs out, nothing is coded: the stream is left without storage
    // (WriteToFile then writes an empty file), the picture is left as it was (unless memory ran
    // out once the transform had begun: the picture is then consumed), and CompressError says
    // why.
    void Compress(cImage& picture);
    // Rebuild the picture from the stream's words and capacity; fields and bits past the end
    // read as 0 (a stream without words gives a picture 0 x 0). A header refused by
    // CheckStreamHeader is refused before anything is allocated; it, or a picture that cannot
    // be allocated, leaves the picture empty (Owned 0, Format 0), and DecompressError says why.
    // The write side of the stream is left as it was, so a compressed stream can still be saved.
    void Decompress(cImage& picture);
    // Take a stream file to be decoded: its header words are read and checked first (as
    // Decompress checks them, with MaxPixels), and only then its stream, as far as its passes
    // read it: no further than CountedWords and LargestStreamWords, and up to the word in
    // which the passes end. So a huge file costs no more than the stream it holds, and words
    // after that stream change nothing. Returns false when the file cannot be read (errno
    // says why; DecompressError is empty) or its header is refused or cannot be laid out
    // (DecompressError says why); the stream is then left without storage. A file of fewer
    // than 4 words is taken whole; its header reads as 0s.
    bool LoadStreamFile(const char* name);
    // Words (word 0 included) of the largest stream that the encoder can write for the header
    // read (StartDecoding): about a byte for each coefficient of the bands it codes.
    int64_t LargestStreamWords() const;

    // Decoding visit by visit, reading no further than a given word: what Decompress does in
    // one go, for decoders of prefixes and maps of the stream.
    //
    // Read and check the header (DecompressError says why it is refused) and lay out its
    // bands, the read cursor after the header. With coefficients, their bit planes are kept
    // (all 0 at first); without, only the counts a visit's bits depend on. False when the
    // header is refused or memory runs out.
    bool StartDecoding(bool coefficients);
    const VisitSchedule& Schedule() const { return Visits; }
    // The band of a visit.
    const BandDesc& BandOf(const Visit& visit) const;
    // Levels of the band layout.
    int32_t BandLevels() const { return LayoutLevels; }
    // What a visit changes, taken before it so that it can be undone.
    struct VisitMark {
        int64_t ReadAt = 0;
        int32_t Insignificant = 0;
    };
    VisitMark MarkOf(const Visit& visit) const;
    // Decode the visit, reading from the read cursor no further than word `words` - 1 (past it
    // every bit reads 0, as past the stream's end). Returns true when the read cursor reached
    // that end: every later visit would read nothing.
    bool DecodeVisit(const Visit& visit, int32_t words, VisitRecord* record = nullptr);
    // Undo the latest visit decoded, back to its mark.
    void UndoVisit(const Visit& visit, const VisitMark& mark);
    // The picture of the coefficients decoded so far: inverse transform and doubling, in YUV
    // as Decompress leaves it. A YUV picture of the stream's size keeps its planes. False when
    // memory runs out (the picture is then left empty).
    bool DecodedPicture(cImage& picture);
    // The read cursor, in bits from bit 31 of word 0.
    int64_t ReadAt() const { return ReadCursor(); }
    // The coefficients decoded so far (StartDecoding with coefficients), before the inverse
    // transform: plane 0 to 2 (Y, U, V), each row by row (Width, or HalfOf(Width) for chroma,
    // samples a row); 0 where no band lies and in the chroma planes of a grey stream.
    void DecodedCoefficients(int32_t plane, int16_t* samples) const {
        PlaneFromGroups(plane, samples);
    }
    // The same for one band of a plane alone: its Rect.Area() coefficients in raster order.
    void DecodedBand(int32_t plane, int32_t band, int16_t* values) const;

  private:
    // The codec tests' one way in.
    friend struct cCodecTestAccess;

    // HalfOf(Width): the width of the chroma planes.
    int32_t HalfWidth = 0;
    // The codec's own lifting filter.
    cWavelet_Pelk CodecFilter;
    // The same filter for the chroma planes while the luma plane is transformed beside them.
    cWavelet_Pelk ChromaFilter;

    // Band layout per plane; band j of the three arrays is coded in the same step.
    std::unique_ptr<BandDesc[]> BandsY;
    std::unique_ptr<BandDesc[]> BandsU;
    std::unique_ptr<BandDesc[]> BandsV;
    // Bands per plane.
    int32_t BandCount = 0;
    // Levels of the band layout; the coding loops run LayoutLevels + 8 passes.
    int32_t LayoutLevels = 0;
    VisitSchedule Visits;

    // The bit planes of every band of each plane, band by band (BandDesc::FirstGroup); kept
    // between calls and grown when a picture needs more.
    std::unique_ptr<BitPlaneGroup[]> Groups[3];
    std::unique_ptr<uint8_t[]> Tops[3];
    int64_t GroupRoom[3] = {0, 0, 0};
    // Groups of the luma and of each chroma plane in the current layout.
    int64_t LumaGroups = 0;
    int64_t ChromaGroups = 0;

    // When luma and chroma are coded side by side: the bits of each (the chroma bits hold each
    // band's U visit, then its V visit), and the bit offset at which each band's visits end
    // in the luma and in the chroma bits (-1 for visits not coded). Kept between calls.
    cBitRecord LumaBits;
    cBitRecord ChromaBits;
    std::unique_ptr<int64_t[]> VisitEnds;
    int64_t VisitRoom = 0;

    // Read the header fields from the start of the stream into Params, Width, HalfWidth and
    // Height, and check them; DecompressError says what is refused.
    void ReadHeader();
    // The words of the open file that the passes read, the header's and up to `limit` of them
    // held already: read on as the passes need them (the read cursor after the header, as
    // StartDecoding leaves it), then kept up to the word in which the passes end. False
    // (errno says why) when the file cannot be read.
    bool ReadUsedWords(std::FILE* file, int32_t limit);

    // Three new band arrays of `count` bands, or none of them; BandCount follows.
    bool NewBandArrays(int32_t count);
    // Dyadic layout over `levels` levels: 3 * levels + 1 bands per plane, coarse to fine.
    // False (and no bands) when the band arrays cannot be allocated.
    bool LayoutDyadic(int32_t levels, int32_t chromaShift);
    // Block grid of partition P (1 to Width and Height): f x f bands in rings from the top-left
    // corner. False (and no bands) when the band arrays cannot be allocated.
    bool LayoutBlockGrid(int32_t partition, int32_t chromaShift);
    // The layout of Params for the coded picture, its groups counted and its schedule set.
    bool LayOut();
    // Room for the groups of a plane, or of the planes coded (all 0 when `zeroed`); false
    // (and no groups) without memory.
    bool GroupBuffer(int32_t plane, bool zeroed);
    bool GroupBuffers(bool zeroed);
    // Free the groups of a plane, or all of them.
    void FreeGroups(int32_t plane);
    void FreeGroups();
    // Whether the bands of a plane coded cover every sample of it (a block grid of one band a
    // side, or fewer, covers nothing); the samples of another plane decode as 0.
    bool Tiles(int32_t plane) const;
    // The samples of a plane from its groups (0 where no band lies).
    void PlaneFromGroups(int32_t plane, int16_t* samples) const;
    // The inverse transform and the doubling of a decoded picture; false (the picture left
    // empty) when scratch lines cannot be had.
    bool InverseAndDouble(cImage& picture);
    // "There is not enough memory to decode a W x H picture."
    std::string NoMemoryToDecode() const;
    // DecodedPicture for Decompress: each plane's groups let go once its samples are built, so
    // that groups and samples are never held whole side by side.
    bool ReleasedPicture(cImage& picture);

    // The band of a plane and its groups.
    BandDesc* BandsOf(int32_t plane) const;
    BitPlaneGroup* GroupsOf(const BandDesc& band, int32_t plane) const;
    uint8_t* TopsOf(const BandDesc& band, int32_t plane) const;

    // One encoder visit, its bits going to the words and write cursor of a stream (the codec's
    // own, or the luma or chroma bits when coding side by side).
    void EncodeVisit(uint32_t* words, int32_t capacity, WriteState& out, const Visit& visit);

    // Leave the stream without storage and free the groups: Compress coded nothing.
    void RefuseCompress(std::string reason);
    void WriteHeader();
    void CodingLoop();
    // Transform every plane of the picture, forward or back over Params.Levels levels; with
    // Threads of 2 or more the chroma planes beside the luma plane. False when scratch lines
    // could not be had.
    bool TransformPlanes(cImage& picture, bool forward);
    // The coding loop with luma and chroma coded on two threads; false (and nothing written)
    // when the picture is grey or the buffers or the thread cannot be had.
    bool CodingLoopSideBySide();
};
