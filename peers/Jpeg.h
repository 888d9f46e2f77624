// cJpeg: JPEG through the TurboJPEG API, 4:2:2, between an RgbPicture and a stream in memory.
#pragma once

#include "image/RgbPicture.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class cJpeg {
  public:
    cJpeg();

    // Code the picture at quality 1 to 100 with chroma halved horizontally (4:2:2). Returns
    // false when it could not; Error then says why and Stream is empty.
    bool Encode(const RgbPicture& picture, int quality);
    // The stream of the latest Encode; valid until the next one.
    std::span<const uint8_t> Stream() const { return {Buffer.data(), StreamSize}; }
    // Decode a JPEG stream into the picture, sized as the stream says. Returns false when it
    // could not; Error then says why.
    bool Decode(std::span<const uint8_t> stream, RgbPicture& picture);

    // Why the latest Encode or Decode failed, as TurboJPEG says it.
    std::string Error;

  private:
    // Destroys a TurboJPEG handle.
    struct HandleCloser {
        void operator()(void* handle) const;
    };
    std::unique_ptr<void, HandleCloser> Compressor;
    std::unique_ptr<void, HandleCloser> Decompressor;
    // Sized for the worst case once, so that TurboJPEG never reallocates it.
    std::vector<uint8_t> Buffer;
    size_t StreamSize = 0;
};

// A quality and the size of the stream it gives.
struct JpegQuality {
    int Quality = 0;
    size_t Bytes = 0;
};

// The quality whose stream of the picture is the largest not above targetBytes. Every quality
// is tried, so the choice holds where the size does not grow with the quality. When none fits,
// the quality of the smallest stream (Bytes then tells); quality 0 when the picture cannot be
// coded at all (jpeg.Error says why).
JpegQuality FitJpegQuality(cJpeg& jpeg, const RgbPicture& picture, size_t targetBytes);
