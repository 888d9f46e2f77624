// The coder made visible: what each band visit of a stream reads, and the decoded coefficients
// of a prefix with the band layout that tells which pass made each of them significant. The
// calls that fill these live in cPrefixDecoder (Trace, Coefficients, AddEntropy); this header
// holds what they return and the helpers that read it.
#pragma once

#include "wavelet/Bands.h"

#include <cstdint>
#include <string>
#include <vector>

// One band visit that holds something (a threshold of 1 to 64), as the decoder reads it.
struct VisitTrace {
    int32_t Pass = 0;
    // The band's index in the layout, and its name as the stream map gives it (BandBits::Name:
    // "LL5", "HL5", ..., or "block j").
    int32_t Band = 0;
    std::string BandName;
    // 0 for Y, 1 for U, 2 for V.
    int32_t Plane = 0;
    int32_t Threshold = 0;
    // The visit's first bit, counted from bit 31 of word 1: the header is bits 0 to 67, and the
    // first visit starts at 68.
    int64_t StartBit = 0;
    // Every bit the visit reads: its refinement bits, its flag, the bits of k and its run-length
    // groups (Bits = RefinementBits + FlagBits + KBits + RunBits). A visit cut by the end of the
    // stream counts only the bits it found.
    int64_t Bits = 0;
    int64_t RefinementBits = 0;
    // The flag that says whether symbols follow: 1, or 0 when every coefficient of the band was
    // already significant (or the stream ended before it).
    int64_t FlagBits = 0;
    // The k of the run-length code, -1 when no group follows; the bits that hold it (4, fewer
    // when the stream ends inside them, 0 without k).
    int32_t K = -1;
    int64_t KBits = 0;
    // The run-length groups after k alone.
    int64_t RunBits = 0;
    // The band's coefficients already significant, and not yet, when the visit starts; those
    // that it makes significant.
    int64_t SignificantBefore = 0;
    int64_t InsignificantBefore = 0;
    int64_t NewlySignificant = 0;
    // The shortest prefix, in words (word 0 included, at least 4), that holds the visit whole:
    // decoding that prefix shows the picture just after the visit.
    int32_t WholeWords = 0;
    // The stream's end was reached during the visit: it is the last one listed, and its bits
    // may have been cut.
    bool EndsStream = false;
};

// A band of a plane as the coefficient views draw it.
struct CutBand {
    int32_t Band = 0;
    std::string Name;
    // Its coefficients: plane columns Rect.X to Rect.Right() - 1, rows Rect.Y to Rect.Bottom() - 1.
    BandRect Rect;
    // The pass in which the band is visited at threshold 64, its first coded pass; the band is
    // visited at threshold 2^k in pass FirstPass + 6 - k. It may lie beyond the stream's last
    // pass (a chroma band delayed by the chroma shift is then never coded).
    int32_t FirstPass = 0;
};

// One plane of decoded coefficients, before the inverse transform, and its bands.
struct CutPlane {
    // 0 for Y, 1 for U, 2 for V.
    int32_t Plane = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    // Row by row, Width a row. Each is the sum of the thresholds at which its bits were 1, with
    // its sign: -127 to 127, 0 while not significant (and where no band lies).
    std::vector<int16_t> Coefficients;
    // The bands in the layout's order; with the block grid they may leave the plane's right
    // and bottom edges uncovered.
    std::vector<CutBand> Bands;

    // The band that holds column x, row y, or null.
    const CutBand* BandAt(int32_t x, int32_t y) const;
};

// The coefficients that the first Words words of a stream decode to: Y, then with colour U and V.
struct CoefficientCut {
    int32_t Words = 0;
    std::vector<CutPlane> Planes;
};

// The pass in which a decoded coefficient of the band became significant, -1 when it is not
// (value 0). A coefficient becomes significant at the threshold of the highest bit of its
// magnitude, 2^t, which its band visits in pass FirstPass + 6 - t.
int32_t SignificancePass(const CutBand& band, int32_t value);

// SignificancePass of every coefficient of the plane, row by row; -1 where none is significant
// or no band lies.
std::vector<int8_t> SignificancePasses(const CutPlane& plane);

// Bit k (0 to 6) of a decoded coefficient's magnitude: 1 when its band's visit at threshold 2^k
// read a 1 for it (a refinement bit, or the symbol that made it significant).
inline int32_t MagnitudeBit(int32_t value, int32_t k) {
    return ((value < 0 ? -value : value) >> k) & 1;
}

// First-order entropy of `count` decoded coefficients (each -127 to 127) in bits: the count times
// the entropy of their values' empirical distribution, what an ideal coder of each value alone,
// knowing that distribution, would spend on them.
double EntropyBitsOf(const int16_t* values, int64_t count);
