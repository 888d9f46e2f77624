// The pass kernels' bodies, compiled once per instruction-set level into
// kernels::KERNEL_LEVEL (see image/Cpu.h): nothing but the tables has external linkage, and
// nothing from the standard library that emits code is used, builtins only. At a level with
// BMI2 a second table takes PEXT and PDEP for the walks over set bits.
#include "codec/PassKernels.h"

#if defined(__AVX2__)
#include <immintrin.h>
#endif

#include <utility>

#if defined(__AVX512BW__)
#define WAVELET_PASS_VECTOR 3
#elif defined(__AVX2__)
#define WAVELET_PASS_VECTOR 2
#else
#define WAVELET_PASS_VECTOR 0
#endif

namespace kernels::KERNEL_LEVEL {
namespace {

constexpr int32_t kStageGroups = 64;
constexpr int32_t kStageBytes = kStageGroups * 64;

// GroupsOf of the header, here again: a constexpr function of a header, emitted in this file
// when not inlined (as without optimisation), could serve the whole program.
WAVELET_INLINE int64_t GroupCount(int64_t count) {
    return (count + 63) >> 6;
}

WAVELET_INLINE int64_t Count(uint64_t x) {
    return __builtin_popcountll(x);
}

// The bits of x at the set bits of mask, packed from bit 0 up.
template <bool Pdep> WAVELET_INLINE uint64_t Extract(uint64_t x, uint64_t mask) {
#if defined(__BMI2__)
    if constexpr (Pdep) return _pext_u64(x, mask);
#endif
    uint64_t packed = 0;
    for (uint64_t bit = 1; mask != 0; bit <<= 1, mask &= mask - 1)
        if ((x & mask & (0 - mask)) != 0) packed |= bit;
    return packed;
}

// The low bits of x laid onto the set bits of mask, from the lowest up.
template <bool Pdep> WAVELET_INLINE uint64_t Deposit(uint64_t x, uint64_t mask) {
#if defined(__BMI2__)
    if constexpr (Pdep) return _pdep_u64(x, mask);
#endif
    uint64_t laid = 0;
    for (uint64_t bit = 1; mask != 0; bit <<= 1, mask &= mask - 1)
        if ((x & bit) != 0) laid |= mask & (0 - mask);
    return laid;
}

// The set bit of x that has `n` set bits below it (n below the count of x).
template <bool Pdep> WAVELET_INLINE uint64_t NthBit(uint64_t x, int64_t n) {
#if defined(__BMI2__)
    if constexpr (Pdep) return _pdep_u64(uint64_t(1) << n, x);
#endif
    uint64_t bits = x;
    // Whole 16-bit pieces first, then bit by bit.
    for (int32_t shift = 0; shift < 48; shift += 16) {
        const uint64_t piece = bits & (uint64_t(0xFFFF) << shift);
        if (n < Count(piece)) break;
        n -= Count(piece);
        bits &= ~piece;
    }
    for (; n > 0; --n)
        bits &= bits - 1;
    return bits & (0 - bits);
}

WAVELET_INLINE uint64_t Reverse(uint64_t x) {
    x = __builtin_bswap64(x);
    x = ((x >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((x & 0x0F0F0F0F0F0F0F0Full) << 4);
    x = ((x >> 2) & 0x3333333333333333ull) | ((x & 0x3333333333333333ull) << 2);
    return ((x >> 1) & 0x5555555555555555ull) | ((x & 0x5555555555555555ull) << 1);
}

// The coefficients of the group significant before a visit at threshold 2^k.
template <int32_t K> WAVELET_INLINE uint64_t Above(const BitPlaneGroup& group) {
    uint64_t any = 0;
    for (int32_t p = K + 1; p < kBitPlanes; ++p)
        any |= group.Plane[p];
    return any;
}

// f.template operator()<k>() for k of 0 to 6 known when compiling: the visit's loops then take
// fixed planes.
template <class F> WAVELET_INLINE auto WithBitPlane(int32_t k, F f) {
    switch (k) {
    case 0:
        return f.template operator()<0>();
    case 1:
        return f.template operator()<1>();
    case 2:
        return f.template operator()<2>();
    case 3:
        return f.template operator()<3>();
    case 4:
        return f.template operator()<4>();
    case 5:
        return f.template operator()<5>();
    default:
        return f.template operator()<6>();
    }
}

// The coefficients of group g that exist: all 64 but in the band's last group.
struct Tail {
    int64_t Last;
    uint64_t Mask;
    explicit Tail(int64_t count)
        : Last(GroupCount(count) - 1),
          Mask((count & 63) == 0 ? ~uint64_t(0) : (uint64_t(1) << (count & 63)) - 1) {}
    WAVELET_INLINE uint64_t Of(int64_t g) const { return g == Last ? Mask : ~uint64_t(0); }
    WAVELET_INLINE int64_t CountOf(int64_t g) const { return g == Last ? Count(Mask) : 64; }
};

// How many groups from g on, before `limit`, have a top of at most `most`: eight tops at a
// time while they all are (a byte at most `most` stays below 128 when 127 - most is added).
WAVELET_INLINE int64_t QuietGroups(const uint8_t* tops, int64_t g, int64_t limit, uint32_t most) {
    const uint64_t add = (0x7Fu - most) * 0x0101010101010101ull;
    int64_t n = g;
    for (; n + 8 <= limit; n += 8) {
        uint64_t eight;
        __builtin_memcpy(&eight, tops + n, 8);
        if (((eight + add) & 0x8080808080808080ull) != 0) break;
    }
    while (n < limit && tops[n] <= most)
        ++n;
    return n - g;
}

WAVELET_INLINE int32_t FloorLog2Of(int64_t x) {
    return 63 - __builtin_clzll(static_cast<uint64_t>(x) | 1u);
}

// Group g has a top of at most `most`, and so may the groups after it: moves g to the last of
// that run and returns the coefficients of the run, all 64 a group but in the band's last.
WAVELET_INLINE int64_t PassQuietGroups(const uint8_t* tops, int64_t& g, const Tail& tail,
                                       uint32_t most) {
    const int64_t quiet = QuietGroups(tops, g, tail.Last, most);
    if (quiet == 0) return tail.CountOf(g);
    g += quiet - 1;
    return 64 * quiet;
}

// ---- coefficients and groups

// A coefficient as a byte: its magnitude up to 127, and bit 7 for a negative one.
WAVELET_INLINE uint8_t CodeOf(int16_t value) {
    const int32_t v = value;
    const int32_t magnitude = v < 0 ? -v : v;
    return static_cast<uint8_t>((magnitude > 127 ? 127 : magnitude) | (v < 0 ? 128 : 0));
}

WAVELET_INLINE int16_t ValueOf(uint8_t code) {
    const int32_t magnitude = code & 127;
    return static_cast<int16_t>((code & 128) != 0 ? -magnitude : magnitude);
}

// Bit j of the 64 bytes at `codes` into word j of the group (the sign as bit 7).
WAVELET_INLINE void BytesToGroup(const uint8_t* codes, BitPlaneGroup& group) {
    uint64_t words[8] = {};
#if WAVELET_PASS_VECTOR >= 3
    const __m512i v = _mm512_loadu_si512(codes);
    // The shift a constant: the compilers' intrinsics disagree on the signedness of its type.
    [&]<int32_t... J>(std::integer_sequence<int32_t, J...>) {
        ((words[J] = _mm512_movepi8_mask(_mm512_slli_epi16(v, 7 - J))), ...);
    }
    (std::make_integer_sequence<int32_t, 8>{});
#elif WAVELET_PASS_VECTOR >= 2
    for (int32_t half = 0; half < 2; ++half) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(codes + 32 * half));
        for (int32_t j = 0; j < 8; ++j)
            words[j] |=
                uint64_t(static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_slli_epi16(v, 7 - j))))
                << (32 * half);
    }
#else
    for (int32_t c = 0; c < 8; ++c) {
        uint64_t eight;
        __builtin_memcpy(&eight, codes + 8 * c, 8);
        for (int32_t j = 0; j < 8; ++j) {
            // The multiply gathers bit 0 of each of the eight bytes into the top byte, byte i
            // to bit 56 + i.
            const uint64_t gathered =
                ((eight >> j) & 0x0101010101010101ull) * 0x0102040810204080ull;
            words[j] |= (gathered >> 56) << (8 * c);
        }
    }
#endif
    for (int32_t j = 0; j < kBitPlanes; ++j)
        group.Plane[j] = words[j];
    group.Sign = words[7];
}

#if WAVELET_PASS_VECTOR < 2
// Byte i of Spread[b] is bit i of b.
struct SpreadTable {
    uint64_t Of[256];
    constexpr SpreadTable() : Of() {
        for (int32_t b = 0; b < 256; ++b)
            for (int32_t i = 0; i < 8; ++i)
                if ((b >> i) & 1) Of[b] |= uint64_t(1) << (8 * i);
    }
};
constexpr SpreadTable kSpread;
#endif

#if WAVELET_PASS_VECTOR == 2
// Byte i of the result all ones when bit i of the mask is set.
WAVELET_INLINE __m256i SpreadMask(uint32_t mask) {
    const __m256i which = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2,
                                           2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3);
    const __m256i bits = _mm256_set1_epi64x(static_cast<int64_t>(0x8040201008040201ull));
    const __m256i spread =
        _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int32_t>(mask)), which);
    return _mm256_cmpeq_epi8(_mm256_and_si256(spread, bits), bits);
}
#endif

// The group back into 64 bytes, as BytesToGroup took them.
WAVELET_INLINE void GroupToBytes(const BitPlaneGroup& group, uint8_t* codes) {
    uint64_t words[8];
    for (int32_t j = 0; j < kBitPlanes; ++j)
        words[j] = group.Plane[j];
    words[7] = group.Sign;
#if WAVELET_PASS_VECTOR >= 3
    __m512i v = _mm512_setzero_si512();
    for (int32_t j = 0; j < 8; ++j)
        v = _mm512_or_si512(
            v, _mm512_maskz_mov_epi8(words[j], _mm512_set1_epi8(static_cast<char>(1 << j))));
    _mm512_storeu_si512(codes, v);
#elif WAVELET_PASS_VECTOR == 2
    for (int32_t half = 0; half < 2; ++half) {
        __m256i v = _mm256_setzero_si256();
        for (int32_t j = 0; j < 8; ++j)
            v = _mm256_or_si256(
                v, _mm256_and_si256(SpreadMask(static_cast<uint32_t>(words[j] >> (32 * half))),
                                    _mm256_set1_epi8(static_cast<char>(1 << j))));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(codes + 32 * half), v);
    }
#else
    for (int32_t c = 0; c < 8; ++c) {
        uint64_t eight = 0;
        for (int32_t j = 0; j < 8; ++j)
            eight |= kSpread.Of[(words[j] >> (8 * c)) & 0xFF] << j;
        __builtin_memcpy(codes + 8 * c, &eight, 8);
    }
#endif
}

// Rows of a band as one run of coefficients in raster order, a piece at a time: each(row,
// offset, n) takes n coefficients of band row `row` from band column `offset`.
template <class Each>
WAVELET_INLINE void Pieces(const BandDesc& band, int64_t first, int64_t n, Each each) {
    while (n > 0) {
        const auto row = static_cast<int32_t>(first / band.Rect.Width);
        const auto col = static_cast<int32_t>(first % band.Rect.Width);
        const int64_t take = n < band.Rect.Width - col ? n : band.Rect.Width - col;
        each(row, col, static_cast<int32_t>(take));
        first += take;
        n -= take;
    }
}

// 1 + the highest bit plane of the group that holds a bit; 0 for none.
WAVELET_INLINE uint8_t TopOf(const BitPlaneGroup& group) {
    uint8_t top = 0;
    for (int32_t p = 0; p < kBitPlanes; ++p)
        if (group.Plane[p] != 0) top = static_cast<uint8_t>(p + 1);
    return top;
}

void ToGroups(const int16_t* plane, const BandDesc& band, BitPlaneGroup* groups, uint8_t* tops) {
    alignas(64) uint8_t stage[kStageBytes];
    const int64_t count = int64_t(band.Rect.Width) * band.Rect.Height;
    for (int64_t first = 0; first < count; first += kStageBytes) {
        const int64_t n = count - first < kStageBytes ? count - first : kStageBytes;
        int64_t at = 0;
        Pieces(band, first, n, [&](int32_t row, int32_t col, int32_t take) {
            const int16_t* from =
                plane + int64_t(band.Rect.Y + row) * band.Stride + band.Rect.X + col;
            for (int32_t x = 0; x < take; ++x)
                stage[at + x] = CodeOf(from[x]);
            at += take;
        });
        const int64_t used = GroupCount(n);
        __builtin_memset(stage + n, 0, static_cast<size_t>(used * 64 - n));
        for (int64_t g = first / 64; g < first / 64 + used; ++g) {
            BytesToGroup(stage + 64 * (g - first / 64), groups[g]);
            tops[g] = TopOf(groups[g]);
        }
    }
}

void FromGroups(const BitPlaneGroup* groups, const BandDesc& band, int16_t* plane) {
    alignas(64) uint8_t stage[kStageBytes];
    const int64_t count = int64_t(band.Rect.Width) * band.Rect.Height;
    for (int64_t first = 0; first < count; first += kStageBytes) {
        const int64_t n = count - first < kStageBytes ? count - first : kStageBytes;
        for (int64_t g = 0; g < GroupCount(n); ++g)
            GroupToBytes(groups[first / 64 + g], stage + 64 * g);
        int64_t at = 0;
        Pieces(band, first, n, [&](int32_t row, int32_t col, int32_t take) {
            int16_t* to = plane + int64_t(band.Rect.Y + row) * band.Stride + band.Rect.X + col;
            for (int32_t x = 0; x < take; ++x)
                to[x] = ValueOf(stage[at + x]);
            at += take;
        });
    }
}

// ---- the visits

// A run of `run` zeros then a significant symbol: a 0 for every 2^k zeros, then 1, the rest
// of the run in k bits, and the sign.
WAVELET_INLINE void PutGroup(BitWriter& out, int64_t run, int32_t k, bool negative) {
    out.PutZeros(run >> k);
    const auto rest = static_cast<uint32_t>(run & ((int64_t(1) << k) - 1));
    out.PutBits((2u << k) | (rest << 1) | (negative ? 1u : 0u), k + 2);
}

template <bool Pdep, int32_t k>
void EncodeVisitAt(uint32_t* words, int32_t capacity, WriteState& state,
                   const BitPlaneGroup* groups, const uint8_t* tops, int64_t count) {
    BitWriter out(words, capacity, state);
    const Tail tail(count);
    const int64_t n = GroupCount(count);
    // The refinement bits, and the counts that the significance symbols need.
    int64_t insignificant = 0;
    int64_t fresh = 0;
    for (int64_t g = 0; g < n; ++g) {
        // A group without bits at or above plane k has nothing significant and nothing new.
        if (tops[g] <= k) {
            insignificant += PassQuietGroups(tops, g, tail, k);
            continue;
        }
        const BitPlaneGroup& group = groups[g];
        const uint64_t significant = Above<k>(group);
        if (significant != 0) {
            // Once the stream is full nothing more is stored: a refused write ends the coding.
            if (!out.HasRoom()) return out.PutBit(0);
            const auto bits = static_cast<int32_t>(Count(significant));
            out.PutBits64(Reverse(Extract<Pdep>(group.Plane[k], significant)) >> (64 - bits), bits);
        }
        const uint64_t candidates = ~significant & tail.Of(g);
        insignificant += Count(candidates);
        fresh += Count(group.Plane[k] & candidates);
    }
    if (insignificant == 0) return;
    out.PutBit(fresh != 0);
    if (fresh == 0) return;
    const int32_t kk = FloorLog2Of((insignificant - fresh) / fresh);
    const int32_t runK = kk < 15 ? kk : 15;
    out.PutBits(static_cast<uint32_t>(runK), 4);
    int64_t run = 0;
    for (int64_t g = 0; g < n; ++g) {
        if (tops[g] <= k) {
            run += PassQuietGroups(tops, g, tail, k);
            continue;
        }
        const BitPlaneGroup& group = groups[g];
        uint64_t candidates = ~Above<k>(group) & tail.Of(g);
        uint64_t hits = group.Plane[k] & candidates;
        if (hits == 0) {
            run += Count(candidates);
            continue;
        }
        if (!out.HasRoom()) return out.PutBit(0);
        for (; hits != 0; hits &= hits - 1) {
            const uint64_t hit = hits & (0 - hits);
            run += Count(candidates & (hit - 1));
            PutGroup(out, run, runK, (group.Sign & hit) != 0);
            run = 0;
            candidates &= ~(hit | (hit - 1));
        }
        run += Count(candidates);
    }
    if (run > 0) out.PutZeros((run + (int64_t(1) << runK) - 1) >> runK);
}

// Where the decoder puts the i-th significance symbol of a visit: the i-th coefficient not yet
// significant, found group by group as i grows.
template <bool Pdep, int32_t K> struct Placer {
    BitPlaneGroup* Groups;
    uint8_t* Tops;
    Tail Tails;
    int64_t Group = -1;
    int64_t Before = 0;
    int64_t InGroup = 0;
    uint64_t Candidates = 0;

    WAVELET_INLINE void Place(int64_t i, bool negative) {
        while (i >= Before + InGroup) {
            Before += InGroup;
            ++Group;
            // Groups with nothing significant, 64 candidates each, passed over eight at a time.
            const int64_t ahead = (i - Before) >> 6;
            if (ahead > 0) {
                const int64_t limit = Group + ahead < Tails.Last ? Group + ahead : Tails.Last;
                const int64_t quiet = QuietGroups(Tops, Group, limit, K + 1);
                Before += 64 * quiet;
                Group += quiet;
            }
            // Only a group with bits above plane K has significant coefficients.
            Candidates =
                Tops[Group] <= K + 1 ? Tails.Of(Group) : ~Above<K>(Groups[Group]) & Tails.Of(Group);
            InGroup = Count(Candidates);
        }
        const uint64_t bit = NthBit<Pdep>(Candidates, i - Before);
        Groups[Group].Plane[K] |= bit;
        if (negative) Groups[Group].Sign |= bit;
        if (Tops[Group] <= K) Tops[Group] = K + 1;
    }
};

template <bool Pdep, int32_t k>
int64_t DecodeVisitAt(const uint32_t* words, int64_t end, int64_t& position, BitPlaneGroup* groups,
                      uint8_t* tops, int64_t count, int64_t insignificant, VisitRecord* record) {
    BitReader in(words, end, position);
    VisitRecord seen{};
    seen.StartBit = in.Consumed();
    seen.SignificantBefore = count - insignificant;
    seen.InsignificantBefore = insignificant;
    int64_t fresh = 0;
    // Past the end every bit reads 0: no refinement bit and no flag would change anything.
    if (!in.Exhausted()) {
        const int64_t refinements = count - insignificant;
        if (groups == nullptr || refinements == 0) {
            in.Skip(refinements);
        } else {
            const int64_t n = GroupCount(count);
            for (int64_t g = 0; g < n && !in.Exhausted(); ++g) {
                g += QuietGroups(tops, g, n, k + 1);
                if (g == n) break;
                const uint64_t significant = Above<k>(groups[g]);
                if (significant == 0) continue;
                const auto bits = static_cast<int32_t>(Count(significant));
                groups[g].Plane[k] |=
                    Deposit<Pdep>(Reverse(in.GetBits64(bits)) >> (64 - bits), significant);
            }
        }
        seen.RefinementBits = in.Consumed() - seen.StartBit;
    }
    if (!in.Exhausted() && insignificant > 0) {
        const int64_t flagAt = in.Consumed();
        const bool flagged = in.GetBit() != 0;
        seen.FlagBits = in.Consumed() - flagAt;
        if (flagged) {
            const int64_t kAt = in.Consumed();
            const auto runK = static_cast<int32_t>(in.GetField(4));
            seen.K = runK;
            seen.KBits = in.Consumed() - kAt;
            const int64_t runAt = in.Consumed();
            Placer<Pdep, k> placer{groups, tops, Tail(count)};
            // The symbols one group at a time; zeros still owed when all are taken are dropped,
            // and nothing more is read.
            for (int64_t i = 0; i < insignificant && !in.Exhausted();) {
                const int64_t owed = (insignificant - i + (int64_t(1) << runK) - 1) >> runK;
                if (in.WholePeek()) {
                    // Most groups lie whole in the next 64 bits: the 0s, the 1, r and the sign.
                    const uint64_t window = in.Peek();
                    const int32_t zeros = window == 0 ? 64 : __builtin_clzll(window);
                    if (zeros < owed && zeros + 2 + runK <= 64) {
                        const uint64_t after = window << zeros << 1;
                        i += (int64_t(zeros) << runK) +
                             static_cast<int64_t>(runK == 0 ? 0 : after >> (64 - runK));
                        const bool negative = ((after << runK) >> 63) != 0;
                        in.Skip(zeros + 2 + runK);
                        if (i >= insignificant) break;
                        if (groups != nullptr) placer.Place(i, negative);
                        ++i;
                        ++fresh;
                        continue;
                    }
                }
                i += in.GetZeros(owed) << runK;
                if (i >= insignificant) break;
                in.GetBit();
                i += in.GetField(runK);
                const bool negative = in.GetBit() != 0;
                if (i >= insignificant) break;
                if (groups != nullptr) placer.Place(i, negative);
                ++i;
                ++fresh;
            }
            seen.RunBits = in.Consumed() - runAt;
        }
    }
    seen.NewlySignificant = fresh;
    if (record != nullptr) *record = seen;
    return fresh;
}

template <bool Pdep>
void EncodeVisit(uint32_t* words, int32_t capacity, WriteState& state, const BitPlaneGroup* groups,
                 const uint8_t* tops, int64_t count, int32_t k) {
    WithBitPlane(k, [&]<int32_t K>() {
        EncodeVisitAt<Pdep, K>(words, capacity, state, groups, tops, count);
    });
}

template <bool Pdep>
int64_t DecodeVisit(const uint32_t* words, int64_t end, int64_t& position, BitPlaneGroup* groups,
                    uint8_t* tops, int64_t count, int64_t insignificant, int32_t k,
                    VisitRecord* record) {
    return WithBitPlane(k, [&]<int32_t K>() {
        return DecodeVisitAt<Pdep, K>(words, end, position, groups, tops, count, insignificant,
                                      record);
    });
}

#define WAVELET_STRING(x) #x
#define WAVELET_NAME(level) WAVELET_STRING(level)

} // namespace

const PassKernels kPasses = {WAVELET_NAME(KERNEL_LEVEL), ToGroups, FromGroups, EncodeVisit<false>,
                             DecodeVisit<false>};
#if defined(__BMI2__)
const PassKernels kPassesPdep = {WAVELET_NAME(KERNEL_LEVEL) " with PDEP", ToGroups, FromGroups,
                                 EncodeVisit<true>, DecodeVisit<true>};
#else
const PassKernels kPassesPdep = kPasses;
#endif

} // namespace kernels::KERNEL_LEVEL
