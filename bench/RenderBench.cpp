// Rendering a YUV picture into displayable RGB, 512 x 512 and 2048 x 2048, in megapixels per
// second: samples of a picture (Y in 0..255, U and V in -127..127) and of a transform's
// coefficients (any 16-bit value, as the Transform command renders them).
#include "image/Image.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

namespace {

// A reproducible YUV picture of side x side with luma in [0, lumaTop] and chroma in
// [-chromaTop, chromaTop]; for coefficients the luma range is symmetric too.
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

void Render(benchmark::State& state, bool coefficients) {
    const auto side = static_cast<int32_t>(state.range(0));
    cImage picture;
    MakePicture(picture, side, coefficients);
    if (picture.Owned == 0) {
        state.SkipWithError("picture not allocated");
        return;
    }
    cImage rgb;
    for (auto _ : state) {
        rgb.AssignConverted(picture);
        benchmark::DoNotOptimize(rgb.Plane0.get());
        benchmark::ClobberMemory();
    }
    state.counters["Mpixels"] = benchmark::Counter(
        double(side) * side * 1e-6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void RenderPicture(benchmark::State& state) {
    Render(state, false);
}
void RenderCoefficients(benchmark::State& state) {
    Render(state, true);
}

BENCHMARK(RenderPicture)->Arg(512)->Arg(2048)->ArgName("side")->Unit(benchmark::kMillisecond);
BENCHMARK(RenderCoefficients)->Arg(512)->Arg(2048)->ArgName("side")->Unit(benchmark::kMillisecond);

} // namespace
