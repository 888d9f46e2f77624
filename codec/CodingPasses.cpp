// The bit-plane coding passes of cImageCompression: one visit of one band of one plane at one
// threshold, as refinement bits and run-length-coded significance symbols, and its decoding.
#include "codec/ImageCompression.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

constexpr uint8_t kPositive = 1;
constexpr uint8_t kNegative = 255;

// In the encoder's plane a coefficient not yet significant keeps its value, within
// -kMagnitude..kMagnitude, and a significant one kSignificant plus the remainder of its
// magnitude: its significance needs no memory of its own. Any larger magnitude codes as
// kMagnitude, since a visit at threshold a <= 64 finds either remainder at least a in every
// later visit.
constexpr int32_t kMagnitude = 127;
constexpr int32_t kSignificant = kMagnitude + 1;

// Plane column 0 of plane row y; the passes index it by plane column, FirstCol to LastCol.
int16_t* RowOf(int16_t* plane, const BandDesc& band, int32_t y) {
    return plane + std::ptrdiff_t(y) * band.Stride;
}

// Most coefficients stay insignificant through most visits, so the passes walk a row kChunk
// coefficients at a time and pass over a chunk in one step where nothing in it can change.
constexpr int32_t kChunk = 16;

// True when the kChunk elements at p are all 0.
template <typename T> bool ChunkIsZero(const T* p) {
    uint64_t words[kChunk * sizeof(T) / 8];
    std::memcpy(words, p, sizeof words);
    uint64_t any = 0;
    for (uint64_t w : words)
        any |= w;
    return any == 0;
}

// Half a chunk of coefficients in a vector of GCC's and Clang's extension: an SSE2 register on
// x86-64.
using Lanes = int16_t __attribute__((vector_size(kChunk / 2 * sizeof(int16_t))));

// True when held(v), a comparison of half a chunk of coefficients at once, is false for every
// coefficient of the chunk at p.
template <class Held> bool NoneHolds(const int16_t* p, Held held) {
    Lanes low, high;
    std::memcpy(&low, p, sizeof low);
    std::memcpy(&high, p + kChunk / 2, sizeof high);
    const Lanes any = held(low) | held(high);
    return ChunkIsZero(reinterpret_cast<const uint8_t*>(&any));
}

// True when none of the kChunk coefficients of the encoder's plane at p is significant.
bool NoneSignificant(const int16_t* p) {
    return NoneHolds(p, [](Lanes v) { return v > kMagnitude; });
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
                                   uint8_t* symbols) {
    const int32_t a = band.Threshold;
    band.Threshold = a >> 1;
    if (a > 64 || a == 0) return;
    if (2 * a > 64) {
        // The first threshold of at most 64 is the band's first visit (those above it hold
        // nothing): nothing in the band is significant yet, so it has no refinement bits, and
        // its coefficients are brought within the magnitudes the passes tell apart.
        for (int32_t y = band.FirstRow; y <= band.LastRow; ++y) {
            int16_t* row = RowOf(plane, band, y);
            for (int32_t x = band.FirstCol; x <= band.LastCol; ++x)
                row[x] = static_cast<int16_t>(std::clamp<int32_t>(row[x], -kMagnitude, kMagnitude));
        }
    } else {
        EncodeRefinement(out, plane, band, a);
    }
    const SignificanceCount count = EncodeSignificance(plane, band, a, symbols);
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
                                         int32_t a) {
    Writer out(stream);
    for (int32_t y = band.FirstRow; y <= band.LastRow; ++y) {
        int16_t* row = RowOf(plane, band, y);
        WalkRow(
            band.FirstCol, band.LastCol, [&](int32_t x) { return NoneSignificant(row + x); },
            [&](int32_t x) {
                const int32_t v = row[x];
                if (v < kSignificant) return;
                if (v - kSignificant >= a) {
                    row[x] = static_cast<int16_t>(v - a);
                    out.PutBit(1);
                } else {
                    out.PutBit(0);
                }
            });
    }
}

cImageCompression::SignificanceCount cImageCompression::EncodeSignificance(int16_t* plane,
                                                                           const BandDesc& band,
                                                                           int32_t a,
                                                                           uint8_t* symbols) {
    // Counted in locals: the stores into the plane could otherwise alias the members.
    int32_t significant = 0;
    int32_t n = 0;
    for (int32_t y = band.FirstRow; y <= band.LastRow; ++y) {
        int16_t* row = RowOf(plane, band, y);
        // A chunk without significant coefficients is coded whole, without a branch per
        // coefficient, in loops the compiler vectorises.
        const auto fresh = [&](int32_t x) {
            int16_t* __restrict r = row + x;
            if (!NoneSignificant(r)) return false;
            const auto above = static_cast<int16_t>(a), below = static_cast<int16_t>(-a);
            if (NoneHolds(r, [&](Lanes v) { return (v >= above) | (v <= below); })) {
                // Most chunks: kChunk zeros, and nothing changes.
                std::memset(symbols + n, 0, kChunk);
                n += kChunk;
                return true;
            }
            uint8_t* __restrict s = symbols + n;
            int32_t found = 0;
            for (int32_t k = 0; k < kChunk; ++k) {
                const int32_t v = r[k];
                const int32_t positive = v >= a, negative = v <= -a;
                r[k] = static_cast<int16_t>(positive   ? v - a + kSignificant
                                            : negative ? -v - a + kSignificant
                                                       : v);
                s[k] = static_cast<uint8_t>(positive - negative);
                found += positive | negative;
            }
            significant += found;
            n += kChunk;
            return true;
        };
        WalkRow(band.FirstCol, band.LastCol, fresh, [&](int32_t x) {
            const int32_t v = row[x];
            if (v > kMagnitude) return;
            uint8_t symbol = 0;
            // The sign travels once, in the symbol.
            if (v >= a) {
                row[x] = static_cast<int16_t>(v - a + kSignificant);
                symbol = kPositive;
            } else if (v <= -a) {
                row[x] = static_cast<int16_t>(-v - a + kSignificant);
                symbol = kNegative;
            }
            significant += symbol != 0;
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

void cImageCompression::DecodeBand(int16_t* plane, BandDesc& band, uint8_t* symbols) {
    const int32_t a = band.Threshold;
    band.Threshold = a >> 1;
    if (a > 64 || a == 0) return;
    // Past the end every bit reads 0: no refinement bit and no flag would change anything.
    if (ReadExhausted()) return;
    DecodeRefinement(plane, band, a);
    const int32_t b = band.Remaining;
    if (b == 0) return;
    if (GetBits(1) != 1) return;
    RunLengthDecode(symbols, b);
    band.Remaining = b - ApplySignificance(plane, band, symbols, a);
}

// The decoder's planes start at 0, a significant coefficient is +-a at once and only moves away
// from 0 after that: a coefficient is significant exactly when it is not 0.

void cImageCompression::DecodeRefinement(int16_t* plane, const BandDesc& band, int32_t a) {
    Reader in(*this);
    for (int32_t y = band.FirstRow; y <= band.LastRow; ++y) {
        int16_t* row = RowOf(plane, band, y);
        WalkRow(
            band.FirstCol, band.LastCol, [&](int32_t x) { return ChunkIsZero(row + x); },
            [&](int32_t x) {
                if (row[x] == 0 || in.GetBit() == 0) return;
                row[x] = static_cast<int16_t>(row[x] > 0 ? row[x] + a : row[x] - a);
            });
    }
}

template <bool Store> int32_t cImageCompression::RunLength(uint8_t* symbols, int32_t count) {
    Reader in(*this);
    const int32_t k = in.GetBits(4);
    const int32_t groupSize = 1 << k;
    int32_t significant = 0;
    // Zeros still owed when the count is reached are dropped, and nothing more is read.
    auto zeros = [&](int32_t& i, int32_t n) {
        n = std::min(n, count - i);
        if constexpr (Store) std::memset(symbols + i, 0, static_cast<size_t>(n));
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
        if (i == count) continue;
        if constexpr (Store) symbols[i] = symbol;
        ++i;
        ++significant;
    }
    return significant;
}

void cImageCompression::RunLengthDecode(uint8_t* symbols, int32_t count) {
    RunLength<true>(symbols, count);
}

int32_t cImageCompression::RunLengthCount(int32_t count) {
    return RunLength<false>(nullptr, count);
}

int32_t cImageCompression::ApplySignificance(int16_t* plane, const BandDesc& band,
                                             const uint8_t* symbols, int32_t a) {
    int32_t next = 0;
    int32_t hits = 0;
    for (int32_t y = band.FirstRow; y <= band.LastRow; ++y) {
        int16_t* row = RowOf(plane, band, y);
        // A chunk of insignificant coefficients takes kChunk symbols; when they are all 0 it
        // changes nothing.
        const auto quiet = [&](int32_t x) {
            if (!ChunkIsZero(row + x) || !ChunkIsZero(symbols + next)) return false;
            next += kChunk;
            return true;
        };
        WalkRow(band.FirstCol, band.LastCol, quiet, [&](int32_t x) {
            if (row[x] != 0) return;
            const uint8_t symbol = symbols[next++];
            if (symbol == 0) return;
            row[x] = static_cast<int16_t>(symbol == kPositive ? a : -a);
            ++hits;
        });
    }
    return hits;
}
