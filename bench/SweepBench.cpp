// The rate-distortion sweep against one Compress and Decompress of the same picture at the
// sweep's highest target (8 bits per pixel), from the picture as loaded to its YUV form and
// back to RGB as the measures need it:
// - Sweep40: our codec alone on the default picture, 512 x 512 in colour, on one thread;
// - SweepWithPeers2048: the page's sweep of the picture scaled up 4 times (2048 x 2048), ours
//   beside JPEG and JPEG 2000 on every core, with the time our curve was complete beside it
//   (ours_ms). The goals are the whole sweep within 20 times one Compress and Decompress of
//   that picture, and our curve within 5 times.
#include "bench/BenchPictures.h"
#include "codec/ImageCompression.h"
#include "image/Image.h"
#include "image/RgbPicture.h"
#include "rd/RateDistortion.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

const RgbPicture& Picture(int32_t factor) {
    static const RgbPicture kDefault = ReadDefaultPicture();
    static const RgbPicture kLarge = ScaledUp(kDefault, 4);
    return factor == 1 ? kDefault : kLarge;
}

void Sweep40(benchmark::State& state) {
    const RgbPicture& picture = Picture(1);
    if (picture.Pixels.empty()) {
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

void SweepWithPeers2048(benchmark::State& state) {
    const RgbPicture& picture = Picture(4);
    if (picture.Pixels.empty()) {
        state.SkipWithError("zelp.bmp could not be read");
        return;
    }
    using Clock = std::chrono::steady_clock;
    RdOptions options;
    options.Threads = static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
    Clock::time_point start, ours;
    options.OnPoint = [&](size_t curve, const RdPoint&) {
        if (curve == 0) ours = Clock::now();
    };
    double oursMs = 0.0;
    for (auto _ : state) {
        start = Clock::now();
        const RdSweep sweep = SweepRateDistortion(picture, options);
        if (!sweep.Error.empty()) state.SkipWithError(sweep.Error.c_str());
        oursMs += std::chrono::duration<double, std::milli>(ours - start).count();
        benchmark::DoNotOptimize(sweep.Curves.data());
    }
    state.counters["ours_ms"] = oursMs / double(state.iterations());
}

void CompressDecompressOnce(benchmark::State& state) {
    const RgbPicture& picture = Picture(static_cast<int32_t>(state.range(0)));
    if (picture.Pixels.empty()) {
        state.SkipWithError("zelp.bmp could not be read");
        return;
    }
    cImageCompression codec;
    codec.Params.Bpp = static_cast<float>(RdOptions().ToBpp);
    cImage work;
    for (auto _ : state) {
        YuvImageFromPicture(picture, work);
        codec.Compress(work);
        codec.Decompress(work);
        work.RenderRGB();
        benchmark::DoNotOptimize(work.Plane0.get());
    }
    if (!codec.CompressError.empty()) state.SkipWithError(codec.CompressError.c_str());
}

BENCHMARK(Sweep40)->Unit(benchmark::kMillisecond);
BENCHMARK(CompressDecompressOnce)->Arg(1)->Arg(4)->ArgName("scale")->Unit(benchmark::kMillisecond);
BENCHMARK(SweepWithPeers2048)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
