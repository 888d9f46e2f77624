// Compress and Decompress of the default 512 x 512 picture in colour at 0.1, 1 and 4 bits per
// pixel, in megapixels per second: the coding alone, YUV picture in and out (PeerBench times
// the whole way from RGB and back, beside the peers).
#include "bench/BenchPictures.h"
#include "codec/ImageCompression.h"
#include "image/Image.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

// The default picture as a YUV image; empty when it cannot be read.
void ReadDefaultYuv(cImage& image) {
    ImageFromPicture(ReadDefaultPicture(), image);
    image.ConvertToYUV();
}

// The Compress command's parameters, in colour, at tenths of a bit per pixel.
CodecParams ParamsAt(const benchmark::State& state) {
    CodecParams params;
    params.Color = 1;
    params.Bpp = static_cast<float>(state.range(0)) / 10.0f;
    return params;
}

void ReportRate(benchmark::State& state, const cImage& picture) {
    state.counters["Mpixels"] = benchmark::Counter(double(picture.Width) * picture.Height * 1e-6 *
                                                       double(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}

void Compress(benchmark::State& state) {
    cImage picture;
    ReadDefaultYuv(picture);
    if (picture.Owned == 0) {
        state.SkipWithError("zelp.bmp could not be read");
        return;
    }
    cImage work;
    cImageCompression codec;
    codec.Params = ParamsAt(state);
    codec.Allocate(1);
    for (auto _ : state) {
        state.PauseTiming();
        work.Assign(picture);
        state.ResumeTiming();
        codec.Compress(work);
        benchmark::DoNotOptimize(codec.Words.get());
        benchmark::ClobberMemory();
    }
    if (!codec.CompressError.empty()) state.SkipWithError(codec.CompressError.c_str());
    ReportRate(state, picture);
}

void Decompress(benchmark::State& state) {
    cImage picture;
    ReadDefaultYuv(picture);
    if (picture.Owned == 0) {
        state.SkipWithError("zelp.bmp could not be read");
        return;
    }
    cImageCompression codec;
    codec.Params = ParamsAt(state);
    codec.Allocate(1);
    cImage decoded;
    decoded.Assign(picture);
    codec.Compress(decoded);
    if (!codec.CompressError.empty()) {
        state.SkipWithError(codec.CompressError.c_str());
        return;
    }
    for (auto _ : state) {
        codec.Decompress(decoded);
        benchmark::DoNotOptimize(decoded.Plane0.get());
        benchmark::ClobberMemory();
    }
    ReportRate(state, picture);
}

BENCHMARK(Compress)->Arg(1)->Arg(10)->Arg(40)->ArgName("bpp_x10")->Unit(benchmark::kMillisecond);
BENCHMARK(Decompress)->Arg(1)->Arg(10)->Arg(40)->ArgName("bpp_x10")->Unit(benchmark::kMillisecond);

} // namespace
