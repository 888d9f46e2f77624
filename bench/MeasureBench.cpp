// The structural similarity of one plane pair, 2048 x 2048: SSIM and MS-SSIM, fed a row at a
// time as a measure of a decoded picture feeds them; and the whole measure of a decoded picture
// of that size, as the rate-distortion sweep takes it of every point. The original is the
// default picture scaled up 4 times; the other a blurred and lightly disturbed copy of it, as a
// coded picture might be. The times do not depend on the samples.
#include "bench/BenchPictures.h"
#include "image/Measure.h"
#include "image/RgbPicture.h"
#include "image/Ssim.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

struct PlanePair {
    int32_t Side = 0;
    std::vector<float> A, B;
};

const PlanePair& Planes() {
    static const PlanePair pair = [] {
        PlanePair p;
        const RgbPicture picture = ScaledUp(ReadDefaultPicture(), 4);
        if (picture.Pixels.empty() || picture.Width != picture.Height) return p;
        p.Side = picture.Width;
        const size_t n = size_t(p.Side) * size_t(p.Side);
        p.A.resize(n);
        p.B.resize(n);
        for (size_t i = 0; i < n; ++i)
            p.A[i] = picture.Pixels[3 * i + 1];
        std::mt19937 random(7);
        std::uniform_int_distribution<int32_t> noise(-3, 3);
        for (size_t i = 0; i < n; ++i) {
            const size_t next = i + 1 < n ? i + 1 : i;
            p.B[i] = float((int32_t(p.A[i] + p.A[next]) + 1) / 2 + noise(random));
        }
        return p;
    }();
    return pair;
}

template <class Measure> void FeedRows(Measure& measure, const PlanePair& p) {
    for (int32_t r = 0; r < p.Side; ++r) {
        const size_t at = size_t(r) * size_t(p.Side);
        measure.AddRow(p.A.data() + at, p.B.data() + at);
    }
}

void Ssim2048(benchmark::State& state) {
    const PlanePair& p = Planes();
    if (p.Side == 0) {
        state.SkipWithError("zelp.bmp could not be read");
        return;
    }
    for (auto _ : state) {
        cSsim ssim(p.Side, p.Side);
        FeedRows(ssim, p);
        benchmark::DoNotOptimize(ssim.Mean());
    }
}

void MsSsim2048(benchmark::State& state) {
    const PlanePair& p = Planes();
    if (p.Side == 0) {
        state.SkipWithError("zelp.bmp could not be read");
        return;
    }
    for (auto _ : state) {
        cMsSsim msSsim(p.Side, p.Side);
        FeedRows(msSsim, p);
        benchmark::DoNotOptimize(msSsim.Value());
    }
}

// The default picture scaled up, and the same blurred and disturbed in YUV 4:2:2 form.
struct PicturePair {
    RgbPicture Original;
    cImage Decoded;
};

const PicturePair& Pictures() {
    static const PicturePair pair = [] {
        PicturePair p;
        p.Original = ScaledUp(ReadDefaultPicture(), 4);
        RgbPicture disturbed = p.Original;
        std::mt19937 random(7);
        std::uniform_int_distribution<int32_t> noise(-3, 3);
        std::vector<uint8_t>& pixels = disturbed.Pixels;
        for (size_t i = 0; i < pixels.size(); ++i) {
            const size_t next = i + 3 < pixels.size() ? i + 3 : i;
            const int32_t blurred = (int32_t(pixels[i]) + pixels[next] + 1) / 2;
            pixels[i] = uint8_t(std::clamp(blurred + noise(random), 0, 255));
        }
        YuvImageFromPicture(disturbed, p.Decoded);
        return p;
    }();
    return pair;
}

void MeasurePicture2048(benchmark::State& state) {
    const PicturePair& p = Pictures();
    if (p.Original.Pixels.empty() || p.Decoded.PlaneCount() != 3) {
        state.SkipWithError("zelp.bmp could not be read");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(MeasurePicture(p.Original, p.Decoded));
}

BENCHMARK(Ssim2048)->Unit(benchmark::kMillisecond);
BENCHMARK(MsSsim2048)->Unit(benchmark::kMillisecond);
BENCHMARK(MeasurePicture2048)->Unit(benchmark::kMillisecond);

} // namespace
