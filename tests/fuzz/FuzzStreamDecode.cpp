// Fuzzing the stream decoder: any bytes, taken as stream words least significant byte first,
// decode without a fault. The pixel cap keeps the fuzzer in the parser and the passes rather
// than in allocating the huge pictures that a 16-byte header may legitimately describe.
#include "codec/ImageCompression.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint32_t> words(size / 4);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = uint32_t(data[4 * i]) | uint32_t(data[4 * i + 1]) << 8 |
                   uint32_t(data[4 * i + 2]) << 16 | uint32_t(data[4 * i + 3]) << 24;
    cImageCompression codec;
    codec.MaxPixels = 1 << 12;
    if (!codec.LoadWords(words.data(), static_cast<int32_t>(words.size()))) return 0;
    cImage picture;
    codec.Decompress(picture);
    picture.RenderRGB();
    return 0;
}
