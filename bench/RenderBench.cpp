// Rendering a YUV picture into displayable RGB, 512 x 512 and 2048 x 2048, in megapixels per
// second: the rows alone into planes made once, and AssignConverted with its new planes. The
// samples are a picture's (Y in 0..255, U and V in -127..127) or a transform's coefficients
// (any 16-bit value, as the Transform command renders them).
#include "image/ColourConversion.h"
#include "image/Image.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

namespace {

// A reproducible YUV picture of side x side with picture or coefficient samples.
void MakePicture(cImage& image, int32_t side, bool coefficients) {
    image.AllocateYUV(side, side);
    if (image.Owned == 0) return;
    std::mt19937 random{static_cast<uint32_t>(side)};
    std::uniform_int_distribution<int> luma(coefficients ? -32768 : 0, coefficients ? 32767 : 255);
    std::uniform_int_distribution<int> chroma(coefficients ? -32768 : -127,
                                              coefficients ? 32767 : 127);
    for (int p = 0; p < image.PlaneCount(); ++p)
        for (int64_t i = 0; i < image.PlaneSize(p); ++i)
            image.PlanePointer(p)[i] = static_cast<int16_t>(p == 0 ? luma(random) : chroma(random));
}

void ReportRate(benchmark::State& state, const cImage& picture) {
    state.counters["Mpixels"] =
        benchmark::Counter(double(picture.PlaneSamples()) * 1e-6 * double(state.iterations()),
                           benchmark::Counter::kIsRate);
}

// Arguments: the side, then 1 for coefficients.
void InverseRows(benchmark::State& state) {
    cImage picture, rgb;
    MakePicture(picture, static_cast<int32_t>(state.range(0)), state.range(1) != 0);
    rgb.AllocateRGB(picture.Width, picture.Height);
    if (picture.Owned == 0 || rgb.Owned == 0) {
        state.SkipWithError("picture not allocated");
        return;
    }
    const int32_t w = picture.Width, hw = picture.HalfWidth;
    for (auto _ : state) {
        for (int32_t row = 0; row < picture.Height; ++row) {
            const int64_t at = int64_t(row) * w, c = int64_t(row) * hw;
            InverseRow(picture.Plane0.get() + at, picture.Plane1.get() + c,
                       picture.Plane2.get() + c, w, rgb.Plane0.get() + at, rgb.Plane1.get() + at,
                       rgb.Plane2.get() + at);
        }
        benchmark::DoNotOptimize(rgb.Plane0.get());
        benchmark::ClobberMemory();
    }
    ReportRate(state, picture);
}

void AssignConverted(benchmark::State& state) {
    cImage picture, rgb;
    MakePicture(picture, static_cast<int32_t>(state.range(0)), state.range(1) != 0);
    if (picture.Owned == 0) {
        state.SkipWithError("picture not allocated");
        return;
    }
    for (auto _ : state) {
        rgb.AssignConverted(picture);
        benchmark::DoNotOptimize(rgb.Plane0.get());
        benchmark::ClobberMemory();
    }
    ReportRate(state, picture);
}

BENCHMARK(InverseRows)
    ->ArgsProduct({{512, 2048}, {0, 1}})
    ->ArgNames({"side", "coefficients"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(AssignConverted)
    ->ArgsProduct({{512, 2048}, {0, 1}})
    ->ArgNames({"side", "coefficients"})
    ->Unit(benchmark::kMillisecond);

} // namespace
