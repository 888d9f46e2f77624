// Fuzzing the encoder and the decoder together: a small picture and a target made from the
// bytes are compressed, and the stream and every prefix of it decode without a fault; the
// whole stream, read back through its words, decodes to what the codec's own stream gives.
#include "codec/ImageCompression.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

bool SamePlanes(const cImage& a, const cImage& b) {
    if (a.Width != b.Width || a.Height != b.Height || a.PlaneCount() != b.PlaneCount())
        return false;
    for (int p = 0; p < a.PlaneCount(); ++p)
        for (int64_t i = 0; i < a.PlaneSize(p); ++i)
            if (a.PlanePointer(p)[i] != b.PlanePointer(p)[i]) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    const int32_t width = 1 + data[0] % 48;
    const int32_t height = 1 + data[1] % 48;
    CodecParams params;
    params.Color = data[2] & 1;
    params.Bpp = 0.0f;
    params.Bytes = 13 + (data[3] | (data[4] & 0x0F) << 8);
    params.Levels = (data[4] >> 4) % 8;
    data += 5;
    size -= 5;

    cImage picture;
    picture.AllocateRGB(width, height);
    for (int p = 0; p < 3; ++p)
        for (int64_t i = 0; i < picture.PlaneSize(p); ++i)
            picture.PlanePointer(p)[i] =
                size == 0 ? 0 : int16_t(data[(size_t(p) * 7919 + size_t(i)) % size]);

    cImageCompression codec;
    codec.Params = params;
    codec.Compress(picture);
    if (!codec.CompressError.empty()) return 0;
    // The words its file would hold: word 0 counts them, or is the whole budget.
    const int64_t length = std::min<int64_t>(int64_t(codec.Words[0]) + 1, codec.Capacity);
    const std::vector<uint32_t> words(codec.Words.get(), codec.Words.get() + length);

    cImage whole;
    codec.Decompress(whole);
    for (int32_t cut = 4; cut <= int32_t(words.size()); ++cut) {
        cImageCompression prefix;
        if (!prefix.LoadWords(words.data(), cut)) continue;
        cImage decoded;
        prefix.Decompress(decoded);
        if (cut == int32_t(words.size()) && !SamePlanes(decoded, whole)) std::abort();
    }
    return 0;
}
