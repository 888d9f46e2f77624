// SSIM and MS-SSIM, a row at a time: the rows of the window go through SsimKernels, the
// down-scaling between MS-SSIM's levels is done here.
#include "image/Ssim.h"

#include "image/SsimKernels.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

const SsimKernels& SsimKernelsFor(cpu::Level level) {
    static constexpr cpu::KernelTables<SsimKernels> kTables = CPU_KERNEL_TABLES(kSsim);
    return kTables.For(level);
}

const SsimTaps& SsimWindowTaps() {
    static const SsimTaps kTaps = [] {
        constexpr int32_t kRadius = kSsimWindow / 2;
        constexpr double kSigma = 1.5;
        SsimTaps taps{};
        double sum = 0.0;
        for (int32_t d = -kRadius; d <= kRadius; ++d)
            sum += std::exp(-double(d * d) / (2 * kSigma * kSigma));
        for (int32_t d = 0; d <= kRadius; ++d)
            taps[size_t(d)] = std::exp(-double(d * d) / (2 * kSigma * kSigma)) / sum;
        return taps;
    }();
    return kTaps;
}

namespace {

// The kernels of the level the program uses, chosen on first use.
const SsimKernels& Kernels() {
    static const SsimKernels& kernels = SsimKernelsFor(cpu::Best());
    return kernels;
}

size_t Size(int64_t n) {
    return static_cast<size_t>(n);
}

// A side after one halving: ceil(n / 2).
int32_t Halved(int32_t n) {
    return n - n / 2;
}

// One row of the half-size plane from two rows of `width` samples: each output the mean of a
// 2 x 2 block, the last column repeated when the width is odd. The samples are whole numbers
// or quarters of quarters of them, so the sums are exact in float. The row below may still be
// the 16-bit row as fed.
template <class Lower>
void HalveRows(const float* upper, const Lower* lower, int32_t width, float* out) {
    const int32_t pairs = width / 2;
    for (int32_t i = 0; i < pairs; ++i) {
        const float l0 = lower[2 * i], l1 = lower[2 * i + 1];
        out[i] = ((upper[2 * i] + upper[2 * i + 1]) + (l0 + l1)) * 0.25f;
    }
    if (width % 2) {
        const float u = upper[width - 1], l = lower[width - 1];
        out[pairs] = ((u + u) + (l + l)) * 0.25f;
    }
}

} // namespace

cSsim::cSsim(int32_t width, int32_t height, bool keepMap)
    : Width(width), Height(height), KeepMap(keepMap) {
    if (!Defined()) return;
    Ring.resize(Size((int64_t(width) + kSsimBlock - 1) / kSsimBlock * kSsimBlockFloats));
    Scratch.resize(Size(kSsimScratch));
    RowSsim.resize(Size(MapWidth()));
    RowCs.resize(Size(MapWidth()));
    if (KeepMap) MapValues.reserve(Size(int64_t(MapWidth()) * MapHeight()));
}

bool cSsim::Defined() const {
    return Width >= kSsimWindow && Height >= kSsimWindow;
}

int32_t cSsim::MapWidth() const {
    return Defined() ? Width - (kSsimWindow - 1) : 0;
}

int32_t cSsim::MapHeight() const {
    return Defined() ? Height - (kSsimWindow - 1) : 0;
}

bool cSsim::TakesRow() const {
    return Defined() && RowsIn < Height;
}

void cSsim::AddRow(const float* a, const float* b) {
    if (!TakesRow()) return;
    Kernels().SumAndDifference(a, b, Width, RowsIn % kSsimWindow, Ring.data());
    Measure();
}

void cSsim::AddRow(const int16_t* a, const int16_t* b) {
    if (!TakesRow()) return;
    Kernels().SumAndDifferenceOfInt16(a, b, Width, RowsIn % kSsimWindow, Ring.data());
    Measure();
}

void cSsim::Measure() {
    ++RowsIn;
    if (RowsIn < kSsimWindow) return;
    // The window's oldest row is at the slot the next row will take.
    double totals[2];
    Kernels().Positions(Ring.data(), RowsIn % kSsimWindow, Width, SsimWindowTaps().data(),
                        Scratch.data(), RowSsim.data(), RowCs.data(), totals);
    SsimTotal += totals[0];
    CsTotal += totals[1];
    if (KeepMap)
        for (const double s : RowSsim)
            MapValues.push_back(static_cast<float>(s));
}

std::optional<double> cSsim::MeanOf(double total) const {
    if (!Defined() || RowsIn < Height) return std::nullopt;
    return total / (double(MapWidth()) * double(MapHeight()));
}

std::optional<double> cSsim::Mean() const {
    return MeanOf(SsimTotal);
}

std::optional<double> cSsim::MeanContrastStructure() const {
    return MeanOf(CsTotal);
}

cMsSsim::Level::Level(int32_t width, int32_t height)
    : Ssim(width, height), Width(width), Height(height), UpperA(Size(width)), UpperB(Size(width)),
      HalfA(Size(Halved(width))), HalfB(Size(Halved(width))) {}

cMsSsim::cMsSsim(int32_t width, int32_t height) : Width(width), Height(height) {
    if (!Defined()) return;
    Levels.reserve(kLevels);
    for (int32_t level = 0; level < kLevels; ++level) {
        Levels.emplace_back(width, height);
        width = Halved(width);
        height = Halved(height);
    }
}

bool cMsSsim::Defined() const {
    int32_t w = Width, h = Height;
    for (int32_t level = 1; level < kLevels; ++level) {
        w = Halved(w);
        h = Halved(h);
    }
    return w >= kSsimWindow && h >= kSsimWindow;
}

void cMsSsim::AddRow(const float* a, const float* b) {
    if (Defined()) Feed(0, a, b);
}

void cMsSsim::AddRow(const int16_t* a, const int16_t* b) {
    if (Defined()) Feed(0, a, b);
}

template <class Sample> void cMsSsim::Feed(size_t level, const Sample* a, const Sample* b) {
    Level& l = Levels[level];
    if (l.RowsIn >= l.Height) return;
    l.Ssim.AddRow(a, b);
    const int32_t row = l.RowsIn++;
    if (level + 1 == Levels.size()) return;
    if (row % 2 == 0) {
        std::copy_n(a, l.Width, l.UpperA.data());
        std::copy_n(b, l.Width, l.UpperB.data());
        if (row + 1 < l.Height) return;
        // The last row of an odd height stands for the row below it too.
        HalveRows(l.UpperA.data(), l.UpperA.data(), l.Width, l.HalfA.data());
        HalveRows(l.UpperB.data(), l.UpperB.data(), l.Width, l.HalfB.data());
    } else {
        HalveRows(l.UpperA.data(), a, l.Width, l.HalfA.data());
        HalveRows(l.UpperB.data(), b, l.Width, l.HalfB.data());
    }
    Feed(level + 1, l.HalfA.data(), l.HalfB.data());
}

std::optional<std::array<double, cMsSsim::kLevels>> cMsSsim::Factors() const {
    if (!Defined()) return std::nullopt;
    std::array<double, kLevels> factors{};
    for (size_t j = 0; j < size_t(kLevels); ++j) {
        const cSsim& ssim = Levels[j].Ssim;
        const std::optional<double> factor =
            j + 1 < size_t(kLevels) ? ssim.MeanContrastStructure() : ssim.Mean();
        if (!factor) return std::nullopt;
        factors[j] = *factor;
    }
    return factors;
}

std::optional<double> cMsSsim::Ssim() const {
    if (!Defined()) return std::nullopt;
    return Levels.front().Ssim.Mean();
}

std::optional<double> cMsSsim::Value() const {
    static constexpr double kWeights[kLevels] = {0.0448, 0.2856, 0.3001, 0.2363, 0.1333};
    const std::optional<std::array<double, kLevels>> factors = Factors();
    if (!factors) return std::nullopt;
    double value = 1.0;
    for (size_t j = 0; j < size_t(kLevels); ++j) {
        if ((*factors)[j] < 0) return std::nullopt;
        value *= std::pow((*factors)[j], kWeights[j]);
    }
    return value;
}
