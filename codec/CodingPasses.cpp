// The bit-plane coding passes of cImageCompression: one visit of one band of one plane at one
// threshold, as refinement bits and run-length-coded significance symbols, and its decoding.
#include "codec/ImageCompression.h"

#include "image/VectorClones.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

constexpr uint8_t kPositive = 1;
constexpr uint8_t kNegative = 255;

// Plane column 0 of plane row y, in a plane or a state array; the passes index it by plane
// column, FirstCol to LastCol.
template <typename T> T* RowOf(T* base, const BandDesc& band, int32_t y) {
    return base + std::ptrdiff_t(y) * band.Stride;
}

// Most coefficients stay insignificant through most visits, so the passes walk a row kChunk
// coefficients at a time and pass over a chunk in one step where nothing in it can change.
constexpr int32_t kChunk = 16;

// True when the kChunk bytes at p are all 0.
bool ChunkIsZero(const void* p) {
    uint64_t words[kChunk / 8];
    std::memcpy(words, p, sizeof words);
    uint64_t any = 0;
    for (uint64_t w : words)
        any |= w;
    return any == 0;
}

// Walk plane columns first to last of a row: chunk by chunk, where skip(x) may take the
// chunk at x whole (it returns true when it did), and otherwise coefficient by coefficient
// through each(x).
template <class Skip, class Each> void WalkRow(int32_t first, int32_t last, Skip skip, Each each) {
    int32_t x = first;
    for (; x + kChunk - 1 <= last; x += kChunk) {
        if (skip(x)) continue;
        for (int32_t k = x; k < x + kChunk; ++k)
            each(k);
    }
    for (; x <= last; ++x)
        each(x);
}

} // namespace

void cImageCompression::EncodeBand(cBitStream& out, int16_t* plane, BandDesc& band,
                                   int8_t* state, uint8_t* symbols) {
    const int32_t a = band.Threshold;
    band.Threshold = a >> 1;
    if (a > 64 || a == 0) return;
    EncodeRefinement(out, plane, band, state, a);
    const SignificanceCount count = EncodeSignificance(plane, band, state, a, symbols);
    if (count.Symbols == 0) return;
    if (count.Significant == 0) {
        Writer(out).PutBit(0);
        return;
    }
    Writer(out).PutBit(1);
    const int32_t insignificant = count.Symbols - count.Significant;
    RunLengthEncode(out, symbols, count.Symbols,
                    std::min(FloorLog2(insignificant / count.Significant), 15));
}

void cImageCompression::EncodeRefinement(cBitStream& stream, int16_t* plane, const BandDesc& band,
                                         const int8_t* state, int32_t a) {
    Writer out(stream);
    // With a limit of 1 a chunk without hits holds no significant coefficient.
    const int32_t limit = ActiveSigLimit;
    const bool chunks = limit == 1;
    for (int32_t y = band.FirstRow; y <= band.LastRow; ++y) {
        int16_t* row = RowOf(plane, band, y);
        const int8_t* hits = RowOf(state, band, y);
        WalkRow(
            band.FirstCol, band.LastCol, [&](int32_t x) { return chunks && ChunkIsZero(hits + x); },
            [&](int32_t x) {
                if (hits[x] < limit) return;
                if (row[x] >= a) {
                    row[x] = static_cast<int16_t>(row[x] - a);
                    out.PutBit(1);
                } else {
                    out.PutBit(0);
                }
            });
    }
}

cImageCompression::SignificanceCount cImageCompression::EncodeSignificance(int16_t* plane,
                                                                          const BandDesc& band,
                                                                          int8_t* state, int32_t a,
                                                                          uint8_t* symbols) {
    // Counted in locals: the stores into the hit counters could otherwise alias the members.
    int32_t significant = 0;
    int32_t n = 0;
    // With a limit of 1 every coefficient of a chunk without hits is visited: the chunk is
    // coded whole, without a branch per coefficient, in a loop the compiler vectorises.
    const int32_t limit = ActiveSigLimit;
    const bool chunks = limit == 1;
    for (int32_t y = band.FirstRow; y <= band.LastRow; ++y) {
        int16_t* row = RowOf(plane, band, y);
        int8_t* hits = RowOf(state, band, y);
        const auto fresh = [&](int32_t x) {
            if (!chunks || !ChunkIsZero(hits + x)) return false;
            bool below = true;
            for (int32_t k = x; k < x + kChunk; ++k)
                below &= row[k] < a && row[k] > -a;
            if (below) {
                // Most chunks: kChunk zeros, and nothing changes.
                std::memset(symbols + n, 0, kChunk);
                n += kChunk;
                return true;
            }
            int16_t* __restrict r = row + x;
            int8_t* __restrict h = hits + x;
            uint8_t* __restrict s = symbols + n;
            int32_t found = 0;
            for (int32_t k = 0; k < kChunk; ++k) {
                const int32_t v = r[k];
                const int32_t positive = v >= a, negative = v <= -a;
                r[k] = static_cast<int16_t>(positive ? v - a : negative ? -v - a : v);
                s[k] = static_cast<uint8_t>(positive - negative);
                h[k] = static_cast<int8_t>(positive | negative);
                found += positive | negative;
            }
            significant += found;
            n += kChunk;
            return true;
        };
        WalkRow(band.FirstCol, band.LastCol, fresh, [&](int32_t x) {
            if (hits[x] >= limit) return;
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
                ++significant;
                ++hits[x];
            }
            symbols[n++] = symbol;
        });
    }
    return {n, significant};
}

void cImageCompression::RunLengthEncode(cBitStream& stream, const uint8_t* symbols, int32_t count,
                                        int32_t k) {
    Writer out(stream);
    out.PutBits(static_cast<uint32_t>(k), 4);
    const int32_t groupSize = 1 << k;
    int32_t run = 0;
    for (int32_t i = 0; i < count;) {
        // Eight zeros at a time: every group they complete is one 0 bit, as one by one.
        uint64_t eight;
        if (i + 8 <= count && (std::memcpy(&eight, symbols + i, 8), eight == 0)) {
            for (run += 8; run >= groupSize; run -= groupSize)
                out.PutBit(0);
            i += 8;
            continue;
        }
        const uint8_t symbol = symbols[i++];
        if (symbol == 0) {
            if (++run == groupSize) {
                out.PutBit(0);
                run = 0;
            }
            continue;
        }
        out.PutBit(1);
        out.PutBits(static_cast<uint32_t>(run), k);
        out.PutBit(symbol == kNegative);
        run = 0;
    }
    if (run > 0) out.PutBit(0);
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
    Reader in(*this);
    // With a limit of 1 a chunk without hits holds no significant coefficient.
    const int32_t limit = ActiveSigLimit;
    const bool chunks = limit == 1;
    for (int32_t y = band.FirstRow; y <= band.LastRow; ++y) {
        int16_t* row = RowOf(plane, band, y);
        const int8_t* hits = RowOf(state, band, y);
        WalkRow(
            band.FirstCol, band.LastCol, [&](int32_t x) { return chunks && ChunkIsZero(hits + x); },
            [&](int32_t x) {
                if (hits[x] < limit || in.GetBit() == 0) return;
                row[x] = static_cast<int16_t>(row[x] > 0 ? row[x] + a : row[x] - a);
            });
    }
}

void cImageCompression::RunLengthDecode(uint8_t* symbols, int32_t count) {
    Reader in(*this);
    const int32_t k = in.GetBits(4);
    const int32_t groupSize = 1 << k;
    // Zeros still owed when the count is reached are dropped, and nothing more is read.
    auto zeros = [&](int32_t& i, int32_t n) {
        n = std::min(n, count - i);
        std::memset(symbols + i, 0, static_cast<size_t>(n));
        i += n;
    };
    for (int32_t i = 0; i < count;) {
        if (in.GetBit() == 0) {
            zeros(i, groupSize);
            continue;
        }
        const int32_t run = in.GetBits(k);
        const uint8_t symbol = in.GetBit() == 0 ? kPositive : kNegative;
        zeros(i, run);
        if (i < count) symbols[i++] = symbol;
    }
}

int32_t cImageCompression::ApplySignificance(int16_t* plane, const BandDesc& band, int8_t* state,
                                             const uint8_t* symbols, int32_t a) {
    int32_t next = 0;
    int32_t hits = 0;
    // With a limit of 1 a chunk without hits takes kChunk symbols; when they are all 0 it
    // changes nothing.
    const int32_t limit = ActiveSigLimit;
    const bool chunks = limit == 1;
    for (int32_t y = band.FirstRow; y <= band.LastRow; ++y) {
        int16_t* row = RowOf(plane, band, y);
        int8_t* counters = RowOf(state, band, y);
        const auto quiet = [&](int32_t x) {
            if (!chunks || !ChunkIsZero(counters + x) || !ChunkIsZero(symbols + next)) return false;
            next += kChunk;
            return true;
        };
        WalkRow(band.FirstCol, band.LastCol, quiet, [&](int32_t x) {
            if (counters[x] >= limit) return;
            const uint8_t symbol = symbols[next++];
            if (symbol == 0) return;
            row[x] = static_cast<int16_t>(symbol == kPositive ? row[x] + a : row[x] - a);
            ++counters[x];
            ++hits;
        });
    }
    return hits;
}
