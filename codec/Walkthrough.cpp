// cWalkthrough: the stream of a tiny picture read group by group. The reader here is written
// for clarity, not speed: it follows the decoding rules of the format as they are stated, on
// plain arrays of coefficients, apart from the codec's own pass kernels.
#include "codec/Walkthrough.h"

#include "codec/ImageCompression.h"
#include "codec/PrefixDecoder.h"
#include "wavelet/WaveletPelk.h"

#include <algorithm>
#include <new>

namespace {

// Header bits: budget, width, height, colour, chroma shift, levels, significance limit and
// partition.
constexpr int64_t kHeaderBits = 68;

// The stream's bits after word 0, one at a time from a position, and the groups read from it.
class StepReader {
  public:
    explicit StepReader(const std::vector<uint32_t>& words)
        : Words(words), End((int64_t(words.size()) - 1) * 32) {}

    int64_t At() const { return Position; }
    // True when `count` more bits lie within the stream.
    bool Holds(int64_t count) const { return Position + count <= End; }
    // The next bit, left to be read; the caller made sure it is there.
    char Peek() const {
        const uint32_t word = Words[size_t(1 + Position / 32)];
        return ((word >> (31 - Position % 32)) & 1u) != 0 ? '1' : '0';
    }
    // The next `count` bits as '0' and '1'; the caller made sure they are there.
    std::string Take(int32_t count) {
        std::string bits;
        for (int32_t i = 0; i < count; ++i, ++Position)
            bits += Peek();
        return bits;
    }

  private:
    const std::vector<uint32_t>& Words;
    int64_t End;
    int64_t Position = kHeaderBits;
};

// The number that bits of '0' and '1' write, most significant first.
int32_t NumberOf(const std::string& bits) {
    int32_t n = 0;
    for (const char bit : bits)
        n = 2 * n + (bit == '1' ? 1 : 0);
    return n;
}

} // namespace

const char* StepKindName(StepKind kind) {
    switch (kind) {
    case StepKind::Refinement:
        return "refinement";
    case StepKind::Flag:
        return "flag";
    case StepKind::K:
        return "k";
    case StepKind::Zeros:
        return "zeros";
    case StepKind::Group:
        return "group";
    }
    return "";
}

bool cWalkthrough::Walk(const cImage& picture, const CodecParams& params) {
    Error.clear();
    Words.clear();
    Taken.clear();
    PictureWidth = PictureHeight = 0;
    const int64_t pixels = picture.PlaneSamples();
    if (pixels > kMaxPixels) {
        Error = "The walkthrough takes pictures of at most " + std::to_string(kMaxPixels) +
                " pixels, not " + std::to_string(picture.Width) + " x " +
                std::to_string(picture.Height) + ".";
        return false;
    }
    // A visit of a band of n coefficients reads at most n refinement bits, the flag, k and
    // 1 + 15 + 1 bits a symbol, and a band holds at least one coefficient: 7 visits of at most
    // 23 bits a coefficient hold any stream of the picture whole.
    CodecParams coded = params;
    coded.Bpp = 0.0f;
    coded.Bytes = static_cast<int32_t>((kHeaderBits + 7 * 23 * 3 * pixels) / 8 + 16);
    cImageCompression codec;
    cImage work;
    work.Assign(picture);
    codec.Params = coded;
    codec.Allocate(1);
    codec.Compress(work);
    if (!codec.CompressError.empty()) {
        Error = codec.CompressError;
        return false;
    }
    PictureWidth = codec.Width;
    PictureHeight = codec.Height;
    Settings = codec.Params;
    Words.assign(codec.Words.get(), codec.Words.get() + codec.FileLength());
    if (!ReadSteps()) {
        Error = "There is not enough memory to walk through the stream.";
        Words.clear();
        Taken.clear();
        return false;
    }
    return true;
}

bool cWalkthrough::ReadSteps() {
    // The layout and the order of the visits, as a decoder of the header lays them out.
    cImageCompression layout;
    if (!layout.LoadWords(Words.data(), static_cast<int32_t>(Words.size())) ||
        !layout.StartDecoding(false))
        return false;
    const VisitSchedule& visits = layout.Schedule();
    std::vector<int16_t> values[3];
    for (int32_t p = 0; p < visits.Planes; ++p)
        values[p].assign(size_t(PlaneWidth(p)) * size_t(PictureHeight), int16_t(0));

    StepReader in(Words);
    for (int64_t index = 0; index < visits.Count(); ++index) {
        const Visit visit = visits.At(index);
        const BandDesc& band = layout.BandOf(visit);
        // The threshold of this pass: the band's first one halved once a pass.
        const int32_t a = visit.Pass < 31 ? band.Threshold >> visit.Pass : 0;
        if (a < 1 || a > 64) continue;
        std::vector<int16_t>& plane = values[visit.Plane];
        const int32_t stride = band.Stride;
        // The band's coefficients in raster order: those already significant (not 0) and the
        // others.
        std::vector<CoefficientAt> significant, insignificant;
        for (int32_t y = band.Rect.Y; y < band.Rect.Bottom(); ++y)
            for (int32_t x = band.Rect.X; x < band.Rect.Right(); ++x)
                (plane[size_t(y) * size_t(stride) + size_t(x)] != 0 ? significant : insignificant)
                    .push_back({x, y});
        WalkStep visitStep;
        visitStep.Pass = visit.Pass;
        visitStep.Band = visit.Band;
        visitStep.BandName = LayoutBandName(Settings, layout.BandLevels(), visit.Band);
        visitStep.Plane = visit.Plane;
        visitStep.Threshold = a;
        // A step of `count` bits, when the stream holds them; false at its end.
        const auto step = [&](StepKind kind, int32_t count, WalkStep& out) {
            if (!in.Holds(count)) return false;
            out = visitStep;
            out.Kind = kind;
            out.StartBit = in.At();
            out.Bits = in.Take(count);
            return true;
        };
        const auto at = [&](const CoefficientAt& c) -> int16_t& {
            return plane[size_t(c.Y) * size_t(stride) + size_t(c.X)];
        };

        // 1. A refinement bit for every coefficient already significant: 1 moves it away from 0
        // by the threshold.
        for (const CoefficientAt& c : significant) {
            WalkStep s;
            if (!step(StepKind::Refinement, 1, s)) return true;
            s.Coefficients = {c};
            s.Before = at(c);
            if (s.Bits == "1") {
                at(c) = static_cast<int16_t>(at(c) > 0 ? at(c) + a : at(c) - a);
                s.Changed = true;
            }
            s.After = at(c);
            Taken.push_back(std::move(s));
        }
        // 2. The flag, when some coefficient is not yet significant.
        if (insignificant.empty()) continue;
        WalkStep flag;
        if (!step(StepKind::Flag, 1, flag)) return true;
        Taken.push_back(flag);
        if (flag.Bits != "1") continue;
        // 3. k, then groups until every insignificant coefficient has its symbol; zeros still
        // owed at the end are dropped.
        WalkStep kStep;
        if (!step(StepKind::K, 4, kStep)) return true;
        const int32_t k = NumberOf(kStep.Bits);
        kStep.K = k;
        Taken.push_back(kStep);
        const auto n = static_cast<int64_t>(insignificant.size());
        for (int64_t i = 0; i < n;) {
            WalkStep s;
            if (!in.Holds(1)) return true;
            if (in.Peek() == '0') {
                step(StepKind::Zeros, 1, s);
                s.Zeros = static_cast<int32_t>(std::min(int64_t(1) << k, n - i));
            } else {
                if (!step(StepKind::Group, k + 2, s)) return true;
                s.Zeros = NumberOf(s.Bits.substr(1, size_t(k)));
            }
            s.K = k;
            const int64_t last = std::min(n, i + s.Zeros + (s.Kind == StepKind::Group ? 1 : 0));
            s.Coefficients.assign(insignificant.begin() + i, insignificant.begin() + last);
            // A group whose run reaches past the band's end holds zeros alone.
            if (s.Kind == StepKind::Group && i + s.Zeros < n) {
                const CoefficientAt& c = s.Coefficients.back();
                s.Before = at(c);
                at(c) = static_cast<int16_t>(s.Bits.back() == '1' ? -a : a);
                s.After = at(c);
                s.Changed = true;
            }
            i = last;
            Taken.push_back(std::move(s));
        }
    }
    return true;
}

std::array<std::vector<int16_t>, 3> cWalkthrough::Coefficients(size_t steps) const {
    std::array<std::vector<int16_t>, 3> planes;
    for (int32_t p = 0; p < 3; ++p)
        planes[size_t(p)].assign(size_t(PlaneWidth(p)) * size_t(PictureHeight), int16_t(0));
    for (size_t i = 0; i < std::min(steps, Taken.size()); ++i) {
        const WalkStep& s = Taken[i];
        if (!s.Changed) continue;
        const CoefficientAt& c = s.Coefficients.back();
        planes[size_t(s.Plane)][size_t(c.Y) * size_t(PlaneWidth(s.Plane)) + size_t(c.X)] = s.After;
    }
    return planes;
}

bool cWalkthrough::Picture(size_t steps, cImage& picture) const {
    const std::array<std::vector<int16_t>, 3> planes = Coefficients(steps);
    picture.AllocateYUV(PictureWidth, PictureHeight);
    if (picture.PlaneCount() == 0) {
        picture = cImage();
        return false;
    }
    for (int32_t p = 0; p < 3; ++p)
        std::copy(planes[size_t(p)].begin(), planes[size_t(p)].end(), picture.PlanePointer(p));
    // The codec's own filter, as its decoder runs it.
    cWavelet_Pelk filter;
    if (!filter.InverseImage(picture, Settings.Levels)) {
        picture = cImage();
        return false;
    }
    picture.ShiftUp(1);
    return true;
}

void WalkthroughExample(cImage& picture) {
    constexpr int32_t kSide = 8;
    picture.AllocateRGB(kSide, kSide);
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x) {
            const size_t i = size_t(y * kSide + x);
            // A dark blue to light gradient, and a bright orange square off the centre.
            const bool square = x >= 2 && x <= 4 && y >= 3 && y <= 5;
            picture.Plane0[i] = static_cast<int16_t>(square ? 250 : 30 + 24 * x);
            picture.Plane1[i] = static_cast<int16_t>(square ? 160 : 40 + 20 * y);
            picture.Plane2[i] = static_cast<int16_t>(square ? 40 : 200 - 12 * (x + y));
        }
}
