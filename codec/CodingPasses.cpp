// The bit-plane coding passes of cImageCompression: one visit of one band of one plane at one
// threshold, as refinement bits and run-length-coded significance symbols, and its decoding.
#include "codec/ImageCompression.h"

#include <algorithm>
#include <cstddef>

namespace {

constexpr uint8_t kPositive = 1;
constexpr uint8_t kNegative = 255;

// Plane column 0 of plane row y, in a plane or a state array; the passes index it by plane
// column, FirstCol to LastCol.
template <typename T> T* RowOf(T* base, const BandDesc& band, int32_t y) {
    return base + std::ptrdiff_t(y) * band.Stride;
}

} // namespace

void cImageCompression::EncodeBand(int16_t* plane, BandDesc& band, int8_t* state,
                                   uint8_t* symbols) {
    const int32_t a = band.Threshold;
    band.Threshold = a >> 1;
    if (a > 64 || a == 0) return;
    EncodeRefinement(plane, band, state, a);
    const int32_t n = EncodeSignificance(plane, band, state, a, symbols);
    if (n == 0) return;
    if (SigCount == 0) {
        PutBit(0);
        return;
    }
    PutBit(1);
    RunLengthEncode(symbols, n, std::min(FloorLog2(InsigCount / SigCount), 15));
}

void cImageCompression::EncodeRefinement(int16_t* plane, const BandDesc& band, const int8_t* state,
                                         int32_t a) {
    for (int32_t y = band.FirstRow; y <= band.LastRow; ++y) {
        int16_t* row = RowOf(plane, band, y);
        const int8_t* hits = RowOf(state, band, y);
        for (int32_t x = band.FirstCol; x <= band.LastCol; ++x) {
            if (hits[x] < ActiveSigLimit) continue;
            if (row[x] >= a) {
                row[x] = static_cast<int16_t>(row[x] - a);
                PutBit(1);
            } else {
                PutBit(0);
            }
        }
    }
}

int32_t cImageCompression::EncodeSignificance(int16_t* plane, const BandDesc& band, int8_t* state,
                                              int32_t a, uint8_t* symbols) {
    SigCount = 0;
    int32_t n = 0;
    for (int32_t y = band.FirstRow; y <= band.LastRow; ++y) {
        int16_t* row = RowOf(plane, band, y);
        int8_t* hits = RowOf(state, band, y);
        for (int32_t x = band.FirstCol; x <= band.LastCol; ++x) {
            if (hits[x] >= ActiveSigLimit) continue;
            const int32_t v = row[x];
            uint8_t symbol = 0;
            // After its first hit a coefficient keeps the non-negative remainder of its
            // magnitude; the sign travels once, in the symbol.
            if (v >= a) {
                row[x] = static_cast<int16_t>(v - a);
                symbol = kPositive;
            } else if (v <= -a) {
                row[x] = static_cast<int16_t>(-v - a);
                symbol = kNegative;
            }
            if (symbol != 0) {
                ++SigCount;
                ++hits[x];
            }
            symbols[n++] = symbol;
        }
    }
    InsigCount = n - SigCount;
    return n;
}

void cImageCompression::RunLengthEncode(const uint8_t* symbols, int32_t count, int32_t k) {
    PutBits(static_cast<uint32_t>(k), 4);
    const int32_t groupSize = 1 << k;
    int32_t run = 0;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t symbol = symbols[i];
        if (symbol == 0) {
            if (++run == groupSize) {
                PutBit(0);
                run = 0;
            }
            continue;
        }
        PutBit(1);
        PutBits(static_cast<uint32_t>(run), k);
        PutBit(symbol == kNegative);
        run = 0;
    }
    if (run > 0) PutBit(0);
}

void cImageCompression::DecodeBand(int16_t* plane, BandDesc& band, int8_t* state,
                                   uint8_t* symbols) {
    const int32_t a = band.Threshold;
    band.Threshold = a >> 1;
    if (a > 64 || a == 0) return;
    // Past the end every bit reads 0: no refinement bit and no flag would change anything.
    if (ReadExhausted()) return;
    DecodeRefinement(plane, band, state, a);
    const int32_t b = band.Remaining;
    if (b == 0) return;
    if (GetBits(1) != 1) return;
    RunLengthDecode(symbols, b);
    band.Remaining = b - ApplySignificance(plane, band, state, symbols, a);
}

void cImageCompression::DecodeRefinement(int16_t* plane, const BandDesc& band, const int8_t* state,
                                         int32_t a) {
    for (int32_t y = band.FirstRow; y <= band.LastRow; ++y) {
        int16_t* row = RowOf(plane, band, y);
        const int8_t* hits = RowOf(state, band, y);
        for (int32_t x = band.FirstCol; x <= band.LastCol; ++x) {
            if (hits[x] < ActiveSigLimit || GetBits(1) == 0) continue;
            row[x] = static_cast<int16_t>(row[x] > 0 ? row[x] + a : row[x] - a);
        }
    }
}

void cImageCompression::RunLengthDecode(uint8_t* symbols, int32_t count) {
    const int32_t k = GetBits(4);
    const int32_t groupSize = 1 << k;
    int32_t zeros = 0;
    uint8_t pending = 0; // the significant symbol that ends the run in hand, if any
    for (int32_t i = 0; i < count; ++i) {
        if (zeros > 0) {
            symbols[i] = 0;
            --zeros;
        } else if (pending != 0) {
            symbols[i] = pending;
            pending = 0;
        } else if (GetBits(1) == 0) {
            symbols[i] = 0;
            zeros = groupSize - 1;
        } else {
            const int32_t run = GetBits(k);
            const uint8_t symbol = GetBits(1) == 0 ? kPositive : kNegative;
            if (run == 0) {
                symbols[i] = symbol;
            } else {
                symbols[i] = 0;
                zeros = run - 1;
                pending = symbol;
            }
        }
    }
}

int32_t cImageCompression::ApplySignificance(int16_t* plane, const BandDesc& band, int8_t* state,
                                             const uint8_t* symbols, int32_t a) {
    int32_t next = 0;
    int32_t hits = 0;
    for (int32_t y = band.FirstRow; y <= band.LastRow; ++y) {
        int16_t* row = RowOf(plane, band, y);
        int8_t* counters = RowOf(state, band, y);
        for (int32_t x = band.FirstCol; x <= band.LastCol; ++x) {
            if (counters[x] >= ActiveSigLimit) continue;
            const uint8_t symbol = symbols[next++];
            if (symbol == 0) continue;
            row[x] = static_cast<int16_t>(symbol == kPositive ? row[x] + a : row[x] - a);
            ++counters[x];
            ++hits;
        }
    }
    return hits;
}
