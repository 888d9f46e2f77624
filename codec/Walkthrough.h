// cWalkthrough: the coder step by step on a tiny picture. The picture is compressed with the
// real codec at a budget that holds its whole stream, and the stream after the header is read
// again one group of bits at a time (a refinement bit, a flag, k, one run-length group) by a
// plain decoder that follows the decoding rules literally, so that a view can step forwards and
// backwards through it and show what each group of bits does to the coefficients.
#pragma once

#include "codec/CodecParams.h"
#include "image/Image.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// What a step reads.
enum class StepKind : int32_t {
    // One refinement bit of a coefficient already significant: 1 moves it away from 0 by the
    // threshold.
    Refinement,
    // The flag of a visit: 1 when symbols follow, 0 when no coefficient becomes significant.
    Flag,
    // The 4 bits of k: the run-length groups that follow stand for up to 2^k zeros.
    K,
    // A 0 group: 2^k coefficients that stay insignificant, or the ones that end the band.
    Zeros,
    // A 1 group: 1, r in k bits and the sign; r coefficients that stay insignificant, then one
    // that becomes significant, +threshold or -threshold.
    Group,
};
// "refinement", "flag", "k", "zeros" or "group".
const char* StepKindName(StepKind kind);

// A coefficient of a plane: plane column X, row Y.
struct CoefficientAt {
    int32_t X = 0;
    int32_t Y = 0;
    bool operator==(const CoefficientAt&) const = default;
};

struct WalkStep {
    StepKind Kind = StepKind::Refinement;
    // The step's bits in the order read, as '0' and '1'.
    std::string Bits;
    // Its first bit, counted from bit 31 of word 1: the header is bits 0 to 67.
    int64_t StartBit = 0;
    // The visit the step belongs to: pass, band (index and name as the stream map gives it),
    // plane (0 for Y, 1 for U, 2 for V) and threshold (1 to 64).
    int32_t Pass = 0;
    int32_t Band = 0;
    std::string BandName;
    int32_t Plane = 0;
    int32_t Threshold = 0;
    // The coefficients of the plane the step is about, in the band's raster order: a refinement
    // bit's one; the insignificant coefficients a group stands for, the one that becomes
    // significant last; none for a flag or k.
    std::vector<CoefficientAt> Coefficients;
    // The visit's k for K, Zeros and Group steps, else -1; the zeros a Zeros or Group step
    // stands for.
    int32_t K = -1;
    int32_t Zeros = 0;
    // Whether the step changed a coefficient (the last of Coefficients): a refinement bit 1, or
    // a group's significant one. Its value before and after.
    bool Changed = false;
    int16_t Before = 0;
    int16_t After = 0;
};

class cWalkthrough {
  public:
    // The largest picture the walkthrough takes: its steps are kept whole.
    static constexpr int64_t kMaxPixels = 64 * 64;

    // Why the latest Walk refused its picture, as one sentence; empty when it walked.
    std::string Error;

    // Compress the picture (RGB, monochrome or YUV, left as it is) with the colour switch,
    // Levels, ChromaShift and Partition of `params` (its targets are ignored: the budget holds
    // the whole stream) and read the stream step by step. False, Error saying why, for a
    // picture of more than kMaxPixels pixels, settings the picture cannot take, or no memory.
    bool Walk(const cImage& picture, const CodecParams& params);

    int32_t Width() const { return PictureWidth; }
    int32_t Height() const { return PictureHeight; }
    // The settings the stream carries.
    const CodecParams& Params() const { return Settings; }
    // The words of the stream file, word 0 first.
    const std::vector<uint32_t>& Stream() const { return Words; }
    // Every step after the header, in the stream's order; the bits after the last one are the
    // padding of the last word.
    const std::vector<WalkStep>& Steps() const { return Taken; }
    // Samples a row of a plane: Width for Y, HalfOf(Width) for U and V.
    int32_t PlaneWidth(int32_t plane) const {
        return plane == 0 ? PictureWidth : HalfOf(PictureWidth);
    }

    // The coefficients decoded after the first `steps` steps (0 to Steps().size()): Y, U and V,
    // each row by row, PlaneWidth a row (U and V all 0 in a grey stream). After every step they
    // are what the codec's decoder holds at that point.
    std::array<std::vector<int16_t>, 3> Coefficients(size_t steps) const;
    // The picture those coefficients decode to: inverse transform and doubling, in YUV as
    // cImageCompression::Decompress leaves it. False (the picture left empty) without memory.
    bool Picture(size_t steps, cImage& picture) const;

  private:
    int32_t PictureWidth = 0;
    int32_t PictureHeight = 0;
    CodecParams Settings;
    std::vector<uint32_t> Words;
    std::vector<WalkStep> Taken;

    // Read the steps of the stream in Words.
    bool ReadSteps();
};

// The built-in example: an 8 x 8 RGB picture of a gradient with a bright square on it.
void WalkthroughExample(cImage& picture);
