// Compress and Decompress of the default 512 x 512 picture in colour at 0.1, 1 and 4 bits per
// pixel, in megapixels per second.
#include "codec/ImageCompression.h"
#include "image/Image.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Read the default picture, a plain bottom-up 24-bit BMP whose pixels (blue, green, red, rows
// padded to 4 bytes) start at offset 54, into an RGB image and convert it to YUV. Leaves the
// image empty when the file is not such a picture.
void ReadDefaultPicture(cImage& image) {
    std::ifstream in(std::string(WAVELET_ASSETS) + "/zelp.bmp", std::ios::binary);
    const std::vector<unsigned char> file(std::istreambuf_iterator<char>(in), {});
    if (file.size() < 54 || file[0] != 'B' || file[1] != 'M' || file[28] != 24) return;
    auto le32 = [&file](size_t at) {
        return int32_t(file[at] | file[at + 1] << 8 | file[at + 2] << 16 | file[at + 3] << 24);
    };
    const int32_t width = le32(18);
    const int32_t height = le32(22);
    const size_t rowBytes = (size_t(width) * 3 + 3) & ~size_t(3);
    if (width < 1 || height < 1 || file.size() < 54 + rowBytes * size_t(height)) return;
    image.AllocateRGB(width, height);
    if (image.Owned == 0) return;
    for (int32_t y = 0; y < height; ++y) {
        const unsigned char* row = file.data() + 54 + rowBytes * size_t(height - 1 - y);
        for (int32_t x = 0; x < width; ++x) {
            const int64_t i = int64_t(y) * width + x;
            image.Plane0[i] = row[3 * x + 2];
            image.Plane1[i] = row[3 * x + 1];
            image.Plane2[i] = row[3 * x];
        }
    }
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
    ReadDefaultPicture(picture);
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
    ReadDefaultPicture(picture);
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
