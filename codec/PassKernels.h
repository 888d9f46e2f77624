// The coding passes on bit masks. A visit at threshold a = 2^k reads, for each coefficient
// already significant, bit k of its magnitude (a magnitude above 127 is coded as 127), and a
// coefficient not yet significant becomes significant exactly when bit k of its magnitude is
// set. So a band is held as groups of 64 coefficients in raster order, each group its
// magnitudes' bit planes 0 to 6 and its signs: a visit's refinement bits are the bits of plane
// k at the significant positions, its symbols the bits of plane k at the others, and the
// significance before the visit is the OR of the planes above k.
//
// The kernels are compiled once per instruction-set level (see image/Cpu.h), each level with
// two tables: one that walks set bits one by one, and, where the level has BMI2, one that
// takes PEXT and PDEP for them. The table for this processor is chosen once.
#pragma once

#include "codec/BandLayout.h"
#include "codec/BitCursor.h"

#include <cstdint>
#include <vector>

// A visit has a threshold of 2^0 to 2^6: its bit plane.
inline constexpr int32_t kBitPlanes = 7;

// 64 coefficients of a band: coefficient i of the group at bit i of every word.
struct BitPlaneGroup {
    uint64_t Plane[kBitPlanes];
    uint64_t Sign;
};

// Beside each group, its top: 1 + the highest bit plane in which it holds a bit, 0 for none. A
// group whose top is at most k + 1 has nothing significant at a visit of threshold 2^k, so
// the visits pass over it without reading it.

// Groups a band of `count` coefficients takes.
constexpr int64_t GroupsOf(int64_t count) {
    return (count + 63) >> 6;
}

// What one visit read from a stream: its first bit (counted from bit 31 of word 0), the bits
// of each kind (a visit cut by the end counts only those before it), and the band's counts.
struct VisitRecord {
    int64_t StartBit = 0;
    int64_t RefinementBits = 0;
    int64_t FlagBits = 0;
    // The k of the run-length code, -1 when no group follows; and the 4 bits that hold it.
    int32_t K = -1;
    int64_t KBits = 0;
    int64_t RunBits = 0;
    int64_t SignificantBefore = 0;
    int64_t InsignificantBefore = 0;
    int64_t NewlySignificant = 0;

    int64_t Bits() const { return RefinementBits + FlagBits + KBits + RunBits; }
};

struct PassKernels {
    const char* Name;
    // The coefficients of a band of the plane (rows of band.Stride samples) into its groups
    // and their tops.
    void (*ToGroups)(const int16_t* plane, const BandDesc& band, BitPlaneGroup* groups,
                     uint8_t* tops);
    // The groups of a band back into the plane: each coefficient the sum of its bits' weights,
    // with its sign.
    void (*FromGroups)(const BitPlaneGroup* groups, const BandDesc& band, int16_t* plane);
    // One encoder visit at threshold 2^k (0 to 6) of a band of `count` coefficients.
    void (*EncodeVisit)(uint32_t* words, int32_t capacity, WriteState& out,
                        const BitPlaneGroup* groups, const uint8_t* tops, int64_t count, int32_t k);
    // One decoder visit at threshold 2^k of a band of `count` coefficients, `insignificant` of
    // them not yet significant, reading words up to bit `end` from bit `position`. With groups
    // (and tops) it sets the bits it reads into them; without, it only counts. Returns how many
    // coefficients became significant; the record, when given, says what the visit read.
    int64_t (*DecodeVisit)(const uint32_t* words, int64_t end, int64_t& position,
                           BitPlaneGroup* groups, uint8_t* tops, int64_t count,
                           int64_t insignificant, int32_t k, VisitRecord* record);
};

namespace kernels::baseline {
extern const PassKernels kPasses;
extern const PassKernels kPassesPdep;
} // namespace kernels::baseline
namespace kernels::avx2 {
extern const PassKernels kPasses;
extern const PassKernels kPassesPdep;
} // namespace kernels::avx2
namespace kernels::avx512 {
extern const PassKernels kPasses;
extern const PassKernels kPassesPdep;
} // namespace kernels::avx512

// The tables this processor runs, the baseline's first: every level's, and its PDEP table
// where the processor has BMI2 (fast or not).
const std::vector<const PassKernels*>& RunnablePassKernels();
// The fastest: the highest level's, with PDEP where PDEP is fast.
const PassKernels& ChosenPassKernels();
