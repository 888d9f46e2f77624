// Our codec beside the codecs a user would otherwise pick, at the same size, on one thread:
// Compress and Decompress against libjpeg-turbo (4:2:2) and OpenJPEG (CDF 9/7, 5 levels, one
// layer), for the default picture (512 x 512) and that picture scaled up 4 times (2048 x 2048,
// bilinear), at 0.1, 1 and 4 bits per pixel; and our codec alone on the picture scaled up 8
// times (4096 x 4096) at 1 bit per pixel.
//
// The byte target of a rate is the size of our stream at that rate (its budget in words, 4
// bytes each). Before any timing, the JPEG quality whose stream is the largest not above the
// target and the OpenJPEG rate whose codestream fits it are chosen, once a process.
//
// Each time is the CPU time of the calls named below on this thread alone (manual timing), so
// that preparing an input stays outside it and other work on the machine does not stretch it:
//   OurCompress     cImageCompression::Compress of an RGB image as the bitmap bridge gives it,
//                   colour conversion included; the copy it consumes is made untimed.
//   OurCompressTwoThreads, OurDecompressTwoThreads
//                   the same on two threads (luma and chroma transformed, and coded, side by
//                   side), timed by the wall clock.
//   OurDecompress   LoadWords of the stream's words, Decompress, RenderRGB: RGB image out.
//   JpegEncode      tjCompress2 from interleaved RGB into a buffer kept between calls.
//   JpegDecode      tjDecompressHeader3 and tjDecompress2 into interleaved RGB kept between
//                   calls.
//   Jpeg2000Encode  the OpenJPEG image made from interleaved RGB, then the codestream coded
//                   into memory (OpenJPEG takes the image's planes, so each call makes its own).
//   Jpeg2000Decode  the codestream decoded from memory and its planes turned into interleaved RGB.
// Counters: bytes is the size each codec actually produced (for a decoder, of what it decodes),
// target_bytes the target, psnr the decoded picture's against the original (RGB, dB), quality
// the JPEG quality.
#include "bench/BenchPictures.h"
#include "codec/CodecParams.h"
#include "codec/ImageCompression.h"
#include "image/Image.h"
#include "image/Measure.h"
#include "image/RgbPicture.h"
#include "peers/Jpeg.h"
#include "peers/Jpeg2000.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

// The default picture, and the same scaled up 4 and 8 times.
enum PictureId : int { kDefault, kScaledUp, kScaledUpMore };

// A picture in both forms the codecs take.
struct BenchPicture {
    RgbPicture Rgb;
    cImage Image;
};

// The picture, made the first time it is asked for.
const BenchPicture& PictureOf(PictureId id) {
    static std::map<PictureId, BenchPicture> pictures;
    auto found = pictures.find(id);
    if (found != pictures.end()) return found->second;
    BenchPicture& picture = pictures[id];
    picture.Rgb = id == kDefault    ? ReadDefaultPicture()
                  : id == kScaledUp ? ScaledUp(ReadDefaultPicture(), 4)
                                    : ScaledUp(ReadDefaultPicture(), 8);
    ImageFromPicture(picture.Rgb, picture.Image);
    return picture;
}

// The Compress command's parameters, in colour, at tenths of a bit per pixel.
CodecParams ParamsAt(int64_t bppTenths) {
    CodecParams params;
    params.Color = 1;
    params.Bpp = static_cast<float>(bppTenths) / 10.0f;
    return params;
}

// PSNR in RGB, in dB, of a decoded picture (ours in YUV, a peer's in RGB) against the original.
template <typename Decoded> double PsnrOf(const RgbPicture& original, const Decoded& decoded) {
    return MeasurePicture(original, decoded).value().PsnrRgb;
}

// One picture at one rate: what the target and every stream prepared before timing depend on.
struct Setting {
    PictureId Picture;
    int64_t BppTenths;
    auto operator<=>(const Setting&) const = default;
};

// The size of our stream at that rate: its budget in words, 4 bytes each.
size_t TargetBytes(const Setting& setting) {
    const cImage& image = PictureOf(setting.Picture).Image;
    return size_t(4 * BudgetWords(ParamsAt(setting.BppTenths), image.Width, image.Height));
}

// Our stream of a setting as a file would hold its words, or why there is none.
struct OurStream {
    std::vector<uint32_t> Words;
    double Psnr = 0.0;
    std::string Error;
};

// Our stream of the setting, coded (and decoded for its PSNR) the first time it is asked for.
const OurStream& OurStreamAt(const Setting& setting) {
    static std::map<Setting, OurStream> streams;
    auto found = streams.find(setting);
    if (found != streams.end()) return found->second;
    OurStream& stream = streams[setting];
    const cImage& original = PictureOf(setting.Picture).Image;
    cImageCompression codec;
    codec.Params = ParamsAt(setting.BppTenths);
    cImage work;
    work.Assign(original);
    codec.Compress(work);
    if (!codec.CompressError.empty()) {
        stream.Error = codec.CompressError;
        return stream;
    }
    // The words a stream file holds: all of them when the stream filled, else up to the last.
    const int32_t count = codec.FileLength();
    stream.Words.assign(codec.Words.get(), codec.Words.get() + count);
    cImageCompression decoder;
    decoder.LoadWords(stream.Words.data(), count);
    cImage decoded;
    decoder.Decompress(decoded);
    stream.Psnr = PsnrOf(PictureOf(setting.Picture).Rgb, decoded);
    return stream;
}

// A peer's stream of a setting, or why there is none.
struct PeerStream {
    std::vector<uint8_t> Bytes;
    int Quality = 0;
    double Psnr = 0.0;
    std::string Error;
};

// The JPEG stream of the setting at the quality chosen for its target, made the first time.
const PeerStream& JpegStreamAt(const Setting& setting) {
    static std::map<Setting, PeerStream> streams;
    auto found = streams.find(setting);
    if (found != streams.end()) return found->second;
    PeerStream& stream = streams[setting];
    const BenchPicture& picture = PictureOf(setting.Picture);
    cJpeg jpeg;
    const JpegQuality fit = FitJpegQuality(jpeg, picture.Rgb, TargetBytes(setting));
    RgbPicture decoded;
    if (fit.Quality == 0 || !jpeg.Encode(picture.Rgb, fit.Quality) ||
        !jpeg.Decode(jpeg.Stream(), decoded)) {
        stream.Error = jpeg.Error;
        return stream;
    }
    stream.Bytes.assign(jpeg.Stream().begin(), jpeg.Stream().end());
    stream.Quality = fit.Quality;
    stream.Psnr = PsnrOf(picture.Rgb, decoded);
    return stream;
}

// The OpenJPEG codestream of a setting and the ratio chosen for its target.
struct Jpeg2000Setting {
    PeerStream Stream;
    float Ratio = 0.0f;
};

// The OpenJPEG codestream and ratio of the setting, chosen the first time it is asked for.
const Jpeg2000Setting& Jpeg2000At(const Setting& setting) {
    static std::map<Setting, Jpeg2000Setting> settings;
    auto found = settings.find(setting);
    if (found != settings.end()) return found->second;
    Jpeg2000Setting& chosen = settings[setting];
    const BenchPicture& picture = PictureOf(setting.Picture);
    cJpeg2000 codec;
    const Jpeg2000Rate fit = FitJpeg2000Rate(codec, picture.Rgb, TargetBytes(setting));
    RgbPicture decoded;
    if (fit.Ratio == 0.0f || !codec.Encode(picture.Rgb, fit.Ratio) ||
        !codec.Decode(codec.Stream(), decoded)) {
        chosen.Stream.Error = codec.Error;
        return chosen;
    }
    chosen.Stream.Bytes.assign(codec.Stream().begin(), codec.Stream().end());
    chosen.Stream.Psnr = PsnrOf(picture.Rgb, decoded);
    chosen.Ratio = fit.Ratio;
    return chosen;
}

// The setting a benchmark runs: its picture at its argument in tenths of a bit per pixel.
Setting SettingOf(const benchmark::State& state, PictureId picture) {
    return {picture, state.range(0)};
}

// The CPU time this thread has used, in seconds: unlike the wall clock, it does not stretch
// while other work holds the machine's cores.
double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Runs one call as the iteration; the thread's CPU time in it alone is the iteration's time.
template <class Call> void TimeCall(benchmark::State& state, Call call) {
    const double start = ThreadSeconds();
    call();
    state.SetIterationTime(ThreadSeconds() - start);
}

// The counters every benchmark reports: the bytes its codec produced, and the target.
void ReportSizes(benchmark::State& state, const Setting& setting, size_t bytes) {
    state.counters["bytes"] = double(bytes);
    state.counters["target_bytes"] = double(TargetBytes(setting));
}

// Runs one call as the iteration on `threads` threads: with one the thread's CPU time is the
// iteration's time, with more the wall-clock time of the call (the CPU time of one thread
// would leave out the others' work).
template <class Call> void TimeCallOn(benchmark::State& state, int32_t threads, Call call) {
    if (threads == 1) return TimeCall(state, call);
    const auto start = std::chrono::steady_clock::now();
    call();
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

void OurCompressOn(benchmark::State& state, PictureId id, int32_t threads) {
    const Setting setting = SettingOf(state, id);
    const cImage& original = PictureOf(id).Image;
    if (original.Owned == 0) return state.SkipWithError("zelp.bmp could not be read");
    cImageCompression codec;
    codec.Params = ParamsAt(setting.BppTenths);
    codec.Threads = threads;
    // One untimed call first, as for the peers: the buffers it allocates are reused.
    cImage work;
    work.Assign(original);
    codec.Compress(work);
    for (auto _ : state) {
        work.Assign(original);
        TimeCallOn(state, threads, [&] { codec.Compress(work); });
    }
    if (!codec.CompressError.empty()) return state.SkipWithError(codec.CompressError.c_str());
    ReportSizes(state, setting, 4 * size_t(codec.FileLength()));
}

void OurCompress(benchmark::State& state, PictureId id) {
    OurCompressOn(state, id, 1);
}

void OurCompressTwoThreads(benchmark::State& state, PictureId id) {
    OurCompressOn(state, id, 2);
}

void OurDecompressOn(benchmark::State& state, PictureId id, int32_t threads) {
    const Setting setting = SettingOf(state, id);
    if (PictureOf(id).Image.Owned == 0) return state.SkipWithError("zelp.bmp could not be read");
    const OurStream& stream = OurStreamAt(setting);
    if (!stream.Error.empty()) return state.SkipWithError(stream.Error.c_str());
    const auto count = static_cast<int32_t>(stream.Words.size());
    cImageCompression codec;
    codec.Threads = threads;
    cImage decoded;
    const auto decode = [&] {
        codec.LoadWords(stream.Words.data(), count);
        codec.Decompress(decoded);
        decoded.RenderRGB();
    };
    // One untimed call first, as for the peers: the buffers it allocates are reused.
    decode();
    for (auto _ : state)
        TimeCallOn(state, threads, decode);
    if (!codec.DecompressError.empty()) return state.SkipWithError(codec.DecompressError.c_str());
    ReportSizes(state, setting, 4 * stream.Words.size());
    state.counters["psnr"] = stream.Psnr;
}

void OurDecompress(benchmark::State& state, PictureId id) {
    OurDecompressOn(state, id, 1);
}

void OurDecompressTwoThreads(benchmark::State& state, PictureId id) {
    OurDecompressOn(state, id, 2);
}

void JpegEncode(benchmark::State& state, PictureId id) {
    const Setting setting = SettingOf(state, id);
    const RgbPicture& picture = PictureOf(id).Rgb;
    if (picture.Pixels.empty()) return state.SkipWithError("zelp.bmp could not be read");
    const PeerStream& chosen = JpegStreamAt(setting);
    if (!chosen.Error.empty()) return state.SkipWithError(chosen.Error.c_str());
    cJpeg jpeg;
    bool coded = jpeg.Encode(picture, chosen.Quality);
    for (auto _ : state)
        TimeCall(state, [&] { coded = jpeg.Encode(picture, chosen.Quality) && coded; });
    if (!coded) return state.SkipWithError(jpeg.Error.c_str());
    ReportSizes(state, setting, jpeg.Stream().size());
    state.counters["quality"] = chosen.Quality;
}

void JpegDecode(benchmark::State& state, PictureId id) {
    const Setting setting = SettingOf(state, id);
    if (PictureOf(id).Rgb.Pixels.empty()) return state.SkipWithError("zelp.bmp could not be read");
    const PeerStream& chosen = JpegStreamAt(setting);
    if (!chosen.Error.empty()) return state.SkipWithError(chosen.Error.c_str());
    cJpeg jpeg;
    RgbPicture decoded;
    bool done = jpeg.Decode(chosen.Bytes, decoded);
    for (auto _ : state)
        TimeCall(state, [&] { done = jpeg.Decode(chosen.Bytes, decoded) && done; });
    if (!done) return state.SkipWithError(jpeg.Error.c_str());
    ReportSizes(state, setting, chosen.Bytes.size());
    state.counters["psnr"] = chosen.Psnr;
    state.counters["quality"] = chosen.Quality;
}

void Jpeg2000Encode(benchmark::State& state, PictureId id) {
    const Setting setting = SettingOf(state, id);
    const RgbPicture& picture = PictureOf(id).Rgb;
    if (picture.Pixels.empty()) return state.SkipWithError("zelp.bmp could not be read");
    const Jpeg2000Setting& chosen = Jpeg2000At(setting);
    if (!chosen.Stream.Error.empty()) return state.SkipWithError(chosen.Stream.Error.c_str());
    cJpeg2000 codec;
    bool coded = true;
    for (auto _ : state)
        TimeCall(state, [&] { coded = codec.Encode(picture, chosen.Ratio) && coded; });
    if (!coded) return state.SkipWithError(codec.Error.c_str());
    ReportSizes(state, setting, codec.Stream().size());
}

void Jpeg2000Decode(benchmark::State& state, PictureId id) {
    const Setting setting = SettingOf(state, id);
    if (PictureOf(id).Rgb.Pixels.empty()) return state.SkipWithError("zelp.bmp could not be read");
    const Jpeg2000Setting& chosen = Jpeg2000At(setting);
    if (!chosen.Stream.Error.empty()) return state.SkipWithError(chosen.Stream.Error.c_str());
    cJpeg2000 codec;
    RgbPicture decoded;
    bool done = codec.Decode(chosen.Stream.Bytes, decoded);
    for (auto _ : state)
        TimeCall(state, [&] { done = codec.Decode(chosen.Stream.Bytes, decoded) && done; });
    if (!done) return state.SkipWithError(codec.Error.c_str());
    ReportSizes(state, setting, chosen.Stream.Bytes.size());
    state.counters["psnr"] = chosen.Stream.Psnr;
}

// Every benchmark of this file, named Codec/picture/bpp_x10:N, for both pictures at 0.1, 1 and
// 4 bits per pixel.
[[maybe_unused]] const bool kRegistered = [] {
    using Function = void (*)(benchmark::State&, PictureId);
    const std::pair<const char*, Function> functions[] = {
        {"OurCompress", OurCompress},
        {"OurDecompress", OurDecompress},
        {"OurCompressTwoThreads", OurCompressTwoThreads},
        {"OurDecompressTwoThreads", OurDecompressTwoThreads},
        {"JpegEncode", JpegEncode},
        {"JpegDecode", JpegDecode},
        {"Jpeg2000Encode", Jpeg2000Encode},
        {"Jpeg2000Decode", Jpeg2000Decode}};
    const std::pair<const char*, PictureId> pictures[] = {{"zelp_512", kDefault},
                                                          {"zelp_x4_2048", kScaledUp}};
    for (const auto& [pictureName, picture] : pictures)
        for (const auto& [functionName, function] : functions)
            benchmark::RegisterBenchmark((std::string(functionName) + "/" + pictureName).c_str(),
                                         function, picture)
                ->Arg(1)
                ->Arg(10)
                ->Arg(40)
                ->ArgName("bpp_x10")
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
    // Our codec alone at 4096 x 4096 and 1 bit per pixel: whether the time per pixel stays
    // flat as pictures grow.
    for (const auto& [functionName, function] :
         {std::pair<const char*, Function>{"OurCompress", OurCompress},
          {"OurDecompress", OurDecompress}})
        benchmark::RegisterBenchmark((std::string(functionName) + "/zelp_x8_4096").c_str(),
                                     function, kScaledUpMore)
            ->Arg(10)
            ->ArgName("bpp_x10")
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
