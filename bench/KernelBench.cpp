// The loop kernels at every instruction-set level this processor runs, in megapixels per
// second: the colour rows and the shifts on a 2048 x 2048 picture, one level of the codec
// filter's transform (its rows, then its columns) of a 512 x 512 plane, and the rows of the
// structural similarity over a 2048 x 2048 plane pair. The program uses the highest level;
// RenderBench, WaveletBench and MeasureBench time it through the image's own calls.
#include "image/ColourKernels.h"
#include "image/Cpu.h"
#include "image/Image.h"
#include "image/ShiftKernels.h"
#include "image/SsimKernels.h"
#include "wavelet/PelkKernels.h"
#include "wavelet/Wavelet.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int32_t Side = 2048;
constexpr int32_t PlaneSide = 512;

// A reproducible picture of the format with samples in 0..255, U and V in -127..127.
void MakePicture(cImage& image, int32_t format, int32_t side) {
    if (format == FORMAT_RGB)
        image.AllocateRGB(side, side);
    else
        image.AllocateYUV(side, side);
    if (image.Owned == 0) return;
    std::mt19937 random(static_cast<uint32_t>(side));
    std::uniform_int_distribution<int> sample(0, 255), chroma(-127, 127);
    for (int p = 0; p < image.PlaneCount(); ++p)
        for (int64_t i = 0; i < image.PlaneSize(p); ++i)
            image.PlanePointer(p)[i] = static_cast<int16_t>(
                format == FORMAT_YUV && p > 0 ? chroma(random) : sample(random));
}

void ReportRate(benchmark::State& state, int32_t side) {
    state.counters["Mpixels"] = benchmark::Counter(
        double(side) * side * 1e-6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void ColourRows(benchmark::State& state, cpu::Level level, bool forward) {
    const ColourKernels& kernels = ColourKernelsFor(level);
    cImage rgb, yuv;
    MakePicture(rgb, FORMAT_RGB, Side);
    MakePicture(yuv, FORMAT_YUV, Side);
    if (rgb.Owned == 0 || yuv.Owned == 0) {
        state.SkipWithError("picture not allocated");
        return;
    }
    const int32_t hw = yuv.HalfWidth;
    for (auto _ : state) {
        for (int32_t row = 0; row < Side; ++row) {
            const int64_t at = int64_t(row) * Side, c = int64_t(row) * hw;
            int16_t* planes[] = {rgb.Plane0.get() + at, rgb.Plane1.get() + at,
                                 rgb.Plane2.get() + at, yuv.Plane0.get() + at,
                                 yuv.Plane1.get() + c,  yuv.Plane2.get() + c};
            if (forward)
                kernels.ForwardRow(planes[0], planes[1], planes[2], Side, planes[3], planes[4],
                                   planes[5]);
            else
                kernels.InverseRow(planes[3], planes[4], planes[5], Side, planes[0], planes[1],
                                   planes[2]);
        }
        benchmark::DoNotOptimize(rgb.Plane0.get());
        benchmark::DoNotOptimize(yuv.Plane0.get());
        benchmark::ClobberMemory();
    }
    ReportRate(state, Side);
}

// The shift of every plane of a YUV picture down toward zero, of an RGB one down toward minus
// infinity, or of a YUV one up. The rate does not depend on the samples, so each iteration
// shifts the last one's result.
enum class ShiftKind { TowardZero, TowardMinusInfinity, Left };

void Shift(benchmark::State& state, cpu::Level level, ShiftKind kind) {
    const ShiftKernels& kernels = ShiftKernelsFor(level);
    const auto kernel = kind == ShiftKind::TowardZero            ? kernels.TowardZero
                        : kind == ShiftKind::TowardMinusInfinity ? kernels.TowardMinusInfinity
                                                                 : kernels.Left;
    cImage image;
    MakePicture(image, kind == ShiftKind::TowardMinusInfinity ? FORMAT_RGB : FORMAT_YUV, Side);
    if (image.Owned == 0) {
        state.SkipWithError("picture not allocated");
        return;
    }
    for (auto _ : state) {
        for (int p = 0; p < image.PlaneCount(); ++p)
            kernel(image.PlanePointer(p), image.PlaneSize(p), 1);
        benchmark::DoNotOptimize(image.Plane0.get());
        benchmark::ClobberMemory();
    }
    ReportRate(state, Side);
}

// One level of the filter's forward or inverse transform of a plane: every row, then every
// column, as cWavelet_Pelk runs them.
void PelkPlane(benchmark::State& state, cpu::Level level, bool forward) {
    const PelkKernels& kernels = PelkKernelsFor(level);
    cImage picture;
    MakePicture(picture, FORMAT_YUV, PlaneSide);
    if (picture.Owned == 0) {
        state.SkipWithError("picture not allocated");
        return;
    }
    constexpr int32_t nH = PlaneSide / 2, nL = PlaneSide - nH;
    // The bands with their slots, and the block of columns.
    std::vector<int16_t> low(nL + 6), high(nH + 6);
    std::vector<int16_t> block(size_t(cWavelet::kColumnBlock) * PlaneSide);
    int16_t* plane = picture.Plane0.get();
    for (auto _ : state) {
        for (int32_t row = 0; row < PlaneSide; ++row) {
            int16_t* line = plane + int64_t(row) * PlaneSide;
            (forward ? kernels.ForwardLine : kernels.InverseLine)(line, 1, nL, nH, low.data() + 3,
                                                                  high.data() + 3);
        }
        kernels.Columns(plane, PlaneSide, PlaneSide, PlaneSide, forward, block.data());
        benchmark::DoNotOptimize(plane);
        benchmark::ClobberMemory();
    }
    ReportRate(state, PlaneSide);
}

// The structural similarity's rows over a plane pair: each row's sums and differences, then
// for each row of positions the window down the columns and along the row. One pair of rows
// stands for every row: the time does not depend on the samples.
void SsimRows(benchmark::State& state, cpu::Level level) {
    const SsimKernels& kernels = SsimKernelsFor(level);
    const double* taps = SsimWindowTaps().data();
    std::mt19937 random(11);
    std::uniform_int_distribution<int> sample(0, 255);
    std::vector<float> a(Side), b(Side);
    for (int32_t c = 0; c < Side; ++c) {
        a[size_t(c)] = float(sample(random));
        b[size_t(c)] = float(sample(random));
    }
    std::vector<float> ring(size_t(Side / kSsimBlock * kSsimBlockFloats));
    std::vector<double> scratch(kSsimScratch), ssim(Side), cs(Side);
    double totals[2];
    for (auto _ : state) {
        for (int32_t row = 0; row < Side; ++row) {
            kernels.SumAndDifference(a.data(), b.data(), Side, row % 11, ring.data());
            if (row < 10) continue;
            kernels.Positions(ring.data(), (row + 1) % 11, Side, taps, scratch.data(), ssim.data(),
                              cs.data(), totals);
            benchmark::DoNotOptimize(totals);
        }
    }
    ReportRate(state, Side);
}

// Each benchmark once per level that runs here, named after the level.
template <class... Args>
void AtEveryLevel(const std::string& name, void (*body)(benchmark::State&, cpu::Level, Args...),
                  Args... args) {
    for (int32_t l = 0; l < cpu::kLevelCount; ++l) {
        const auto level = cpu::Level(l);
        if (!cpu::Runs(level)) continue;
        benchmark::RegisterBenchmark((name + "/" + cpu::LevelName(level)).c_str(), body, level,
                                     args...)
            ->Unit(benchmark::kMillisecond);
    }
}

const bool registered = [] {
    AtEveryLevel("ColourForwardRows", ColourRows, true);
    AtEveryLevel("ColourInverseRows", ColourRows, false);
    AtEveryLevel("ShiftTowardZero", Shift, ShiftKind::TowardZero);
    AtEveryLevel("ShiftTowardMinusInfinity", Shift, ShiftKind::TowardMinusInfinity);
    AtEveryLevel("ShiftLeft", Shift, ShiftKind::Left);
    AtEveryLevel("PelkForwardPlane", PelkPlane, true);
    AtEveryLevel("PelkInversePlane", PelkPlane, false);
    AtEveryLevel("SsimRows", SsimRows);
    return true;
}();

} // namespace
