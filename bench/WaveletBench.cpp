// Forward and inverse transforms of a 512 x 512 YUV picture over 5 levels with each filter,
// in megapixels per second.
#include "image/Image.h"
#include "wavelet/Daubechies.h"
#include "wavelet/Wavelet44.h"
#include "wavelet/WaveletPelk.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

namespace {

// Every benchmark here uses this side for its picture and for the pixel count in ReportRate.
constexpr int32_t Side = 512;
constexpr int32_t Levels = 5;

// A reproducible picture with Y in 0..255 and U, V in -127..127.
void MakePicture(cImage& image) {
    image.AllocateYUV(Side, Side);
    // A fixed seed gives every run and every filter the same samples; callers check Owned, since
    // this does not.
    std::mt19937 random(512);
    std::uniform_int_distribution<int> luma(0, 255);
    std::uniform_int_distribution<int> chroma(-127, 127);
    for (int p = 0; p < image.PlaneCount(); ++p)
        for (int64_t i = 0; i < image.PlaneSize(p); ++i)
            image.PlanePointer(p)[i] = static_cast<int16_t>(p == 0 ? luma(random) : chroma(random));
}

void ReportRate(benchmark::State& state) {
    state.counters["Mpixels"] = benchmark::Counter(
        double(Side) * Side * 1e-6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

template <class Filter> void ForwardImage(benchmark::State& state) {
    cImage picture;
    MakePicture(picture);
    if (picture.Owned == 0) {
        state.SkipWithError("picture not allocated");
        return;
    }
    cImage image;
    Filter filter;
    for (auto _ : state) {
        // The copy is left out of the time, and it gives each iteration the same untransformed
        // input, not the previous iteration's result.
        state.PauseTiming();
        image.Assign(picture);
        state.ResumeTiming();
        filter.ForwardImage(image, Levels);
        // Keeps the transform's writes from being optimised away as unused.
        benchmark::DoNotOptimize(image.Plane0.get());
        benchmark::ClobberMemory();
    }
    ReportRate(state);
}

template <class Filter> void InverseImage(benchmark::State& state) {
    cImage transformed;
    MakePicture(transformed);
    if (transformed.Owned == 0) {
        state.SkipWithError("picture not allocated");
        return;
    }
    Filter filter;
    // The inverse gets real coefficients from one forward pass made once, outside the loop.
    filter.ForwardImage(transformed, Levels);
    cImage image;
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration inverts a fresh copy of the coefficients, restored without being timed.
        image.Assign(transformed);
        state.ResumeTiming();
        filter.InverseImage(image, Levels);
        benchmark::DoNotOptimize(image.Plane0.get());
        benchmark::ClobberMemory();
    }
    ReportRate(state);
}

// Each filter is measured both forward and inverse, reported in milliseconds.
BENCHMARK_TEMPLATE(ForwardImage, cWavelet_Pelk)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(InverseImage, cWavelet_Pelk)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(ForwardImage, cWavelet_4_4_128)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(InverseImage, cWavelet_4_4_128)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(ForwardImage, cDaubechies4)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(InverseImage, cDaubechies4)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(ForwardImage, cDaubechies_9_7)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(InverseImage, cDaubechies_9_7)->Unit(benchmark::kMillisecond);

} // namespace
