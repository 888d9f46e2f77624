// cJpeg2000: JPEG 2000 through OpenJPEG, CDF 9/7 over 5 levels in one quality layer, between an
// RgbPicture and a J2K codestream in memory.
#pragma once

#include "image/RgbPicture.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class cJpeg2000 {
  public:
    // Code the picture with the irreversible colour transform and CDF 9/7 over 5 levels into one
    // layer at `ratio`: the picture's 3 bytes a pixel over the codestream's bytes, as OpenJPEG
    // aims for them (the codestream may come out a little larger or smaller). Returns false
    // when it could not; Error then says why and Stream is empty.
    bool Encode(const RgbPicture& picture, float ratio);
    // The codestream of the latest Encode; valid until the next one.
    std::span<const uint8_t> Stream() const { return Bytes; }
    // Decode a J2K codestream of three 8-bit components into the picture, sized as the
    // codestream says. Returns false when it could not; Error then says why.
    bool Decode(std::span<const uint8_t> stream, RgbPicture& picture);

    // Why the latest Encode or Decode failed, as OpenJPEG says it.
    std::string Error;

  private:
    std::vector<uint8_t> Bytes;
};

// A ratio for Encode and the size of the codestream it gives.
struct Jpeg2000Rate {
    float Ratio = 0.0f;
    size_t Bytes = 0;
};

// The ratio whose codestream of the picture is the largest found not above targetBytes (within
// a thousandth of it, or the best of a few tries), starting from the picture's bytes over the
// target. When none fits, the ratio of the smallest codestream (Bytes then tells); ratio 0 when
// the picture cannot be coded at all (codec.Error says why).
Jpeg2000Rate FitJpeg2000Rate(cJpeg2000& codec, const RgbPicture& picture, size_t targetBytes);
