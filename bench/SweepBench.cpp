// The rate-distortion sweep of our codec alone (no peers) on the default picture, 512 x 512 in
// colour: 40 cuts from the smallest legal target to the whole stream at 8 bits per pixel, each
// decoded and measured in YUV, RGB and Y. Beside it, one Compress and one Decompress (with the
// RGB rendering) at that same target: the goal is a sweep under 5 times their time.
#include "bench/BenchPictures.h"
#include "codec/ImageCompression.h"
#include "image/Image.h"
#include "rd/RateDistortion.h"

#include <benchmark/benchmark.h>

namespace {

void Sweep40(benchmark::State& state) {
    cImage picture;
    ImageFromPicture(ReadDefaultPicture(), picture);
    if (picture.Owned == 0) {
        state.SkipWithError("zelp.bmp could not be read");
        return;
    }
    RdOptions options;
    options.Jpeg = false;
    options.Jpeg2000 = false;
    for (auto _ : state) {
        const RdSweep sweep = SweepRateDistortion(picture, options);
        if (!sweep.Error.empty()) state.SkipWithError(sweep.Error.c_str());
        benchmark::DoNotOptimize(sweep.Curves.data());
    }
}

void CompressDecompressOnce(benchmark::State& state) {
    cImage picture;
    ImageFromPicture(ReadDefaultPicture(), picture);
    if (picture.Owned == 0) {
        state.SkipWithError("zelp.bmp could not be read");
        return;
    }
    cImageCompression codec;
    codec.Params.Bpp = static_cast<float>(RdOptions().ToBpp);
    cImage work;
    for (auto _ : state) {
        state.PauseTiming();
        work.Assign(picture);
        state.ResumeTiming();
        codec.Compress(work);
        codec.Decompress(work);
        work.RenderRGB();
        benchmark::DoNotOptimize(work.Plane0.get());
    }
    if (!codec.CompressError.empty()) state.SkipWithError(codec.CompressError.c_str());
}

BENCHMARK(Sweep40)->Unit(benchmark::kMillisecond);
BENCHMARK(CompressDecompressOnce)->Unit(benchmark::kMillisecond);

} // namespace
