// The sample kernels of the image on a 2048 x 2048 picture, in megapixels per second: the colour
// conversion's forward rows (RenderBench times the inverse ones) and the shifts of whole images.
#include "image/ColourConversion.h"
#include "image/Image.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

namespace {

constexpr int32_t Side = 2048;

// A reproducible picture of the format with samples in 0..255.
void MakePicture(cImage& image, int32_t format) {
    if (format == FORMAT_RGB)
        image.AllocateRGB(Side, Side);
    else
        image.AllocateYUV(Side, Side);
    std::mt19937 random(Side);
    std::uniform_int_distribution<int> sample(0, 255);
    for (int p = 0; p < image.PlaneCount(); ++p)
        for (int64_t i = 0; i < image.PlaneSize(p); ++i)
            image.PlanePointer(p)[i] = static_cast<int16_t>(sample(random));
}

void ReportRate(benchmark::State& state) {
    state.counters["Mpixels"] = benchmark::Counter(
        double(Side) * Side * 1e-6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void ForwardRows(benchmark::State& state) {
    cImage rgb, yuv;
    MakePicture(rgb, FORMAT_RGB);
    yuv.AllocateYUV(Side, Side);
    if (rgb.Owned == 0 || yuv.Owned == 0) {
        state.SkipWithError("picture not allocated");
        return;
    }
    const int32_t hw = yuv.HalfWidth;
    for (auto _ : state) {
        for (int32_t row = 0; row < Side; ++row) {
            const int64_t at = int64_t(row) * Side, c = int64_t(row) * hw;
            ForwardRow(rgb.Plane0.get() + at, rgb.Plane1.get() + at, rgb.Plane2.get() + at, Side,
                       yuv.Plane0.get() + at, yuv.Plane1.get() + c, yuv.Plane2.get() + c);
        }
        benchmark::DoNotOptimize(yuv.Plane0.get());
        benchmark::ClobberMemory();
    }
    ReportRate(state);
}

// Argument: 0 shifts a YUV picture down (toward zero), 1 an RGB one (toward minus infinity),
// 2 shifts a YUV picture up. The rate does not depend on the samples, so each iteration shifts
// the last one's result.
void Shift(benchmark::State& state) {
    const int64_t kind = state.range(0);
    cImage image;
    MakePicture(image, kind == 1 ? FORMAT_RGB : FORMAT_YUV);
    if (image.Owned == 0) {
        state.SkipWithError("picture not allocated");
        return;
    }
    for (auto _ : state) {
        if (kind == 2)
            image.ShiftUp(1);
        else
            image.ShiftDown(1);
        benchmark::DoNotOptimize(image.Plane0.get());
        benchmark::ClobberMemory();
    }
    ReportRate(state);
}

BENCHMARK(ForwardRows)->Unit(benchmark::kMillisecond);
BENCHMARK(Shift)->DenseRange(0, 2)->ArgName("kind")->Unit(benchmark::kMillisecond);

} // namespace
