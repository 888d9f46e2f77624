// RgbPicture: the picture the peer codecs take and give.
#include "image/RgbPicture.h"

#include "image/ColourConversion.h"
#include "image/Difference.h"

#include <algorithm>
#include <vector>

void RgbPicture::Resize(int32_t width, int32_t height) {
    Width = width;
    Height = height;
    Pixels.resize(size_t(width) * size_t(height) * 3);
}

void ImageFromPicture(const RgbPicture& picture, cImage& image) {
    image.AllocateRGB(picture.Width, picture.Height);
    // Allocation failed: return before any plane is written, leaving the image empty as the header
    // promises.
    if (image.Owned == 0) return;
    const uint8_t* rgb = picture.Pixels.data();
    int16_t* r = image.Plane0.get();
    int16_t* g = image.Plane1.get();
    int16_t* b = image.Plane2.get();
    for (int64_t i = 0; i < image.PlaneSamples(); ++i) {
        r[i] = rgb[3 * i];
        g[i] = rgb[3 * i + 1];
        b[i] = rgb[3 * i + 2];
    }
}

void YuvImageFromPicture(const RgbPicture& picture, cImage& image) {
    const int32_t w = picture.Width, h = picture.Height;
    image.AllocateYUV(w, h);
    if (!image.Owned) return;
    // One row of scratch, cut into three runs of w samples, is reused for every row, so no full
    // RGB planes are ever held.
    std::vector<int16_t> rgb(3 * size_t(w));
    for (int32_t r = 0; r < h; ++r)
        ForwardPixelRow(picture.Pixels.data() + picture.Pitch() * size_t(r), w, rgb.data(),
                        rgb.data() + w, rgb.data() + 2 * w, image.Plane0.get() + int64_t(r) * w,
                        image.Plane1.get() + int64_t(r) * image.HalfWidth,
                        image.Plane2.get() + int64_t(r) * image.HalfWidth);
}

RgbPicture PictureFromRgbImage(const cImage& image) {
    RgbPicture picture;
    picture.Resize(image.Width, image.Height);
    uint8_t* rgb = picture.Pixels.data();
    const int16_t* r = image.Plane0.get();
    const int16_t* g = image.Plane1.get();
    const int16_t* b = image.Plane2.get();
    for (int64_t i = 0; i < image.PlaneSamples(); ++i) {
        // The cast wraps out-of-range samples modulo 256 (256 becomes 0), which is why the input
        // must be 0..255.
        rgb[3 * i] = static_cast<uint8_t>(r[i]);
        rgb[3 * i + 1] = static_cast<uint8_t>(g[i]);
        rgb[3 * i + 2] = static_cast<uint8_t>(b[i]);
    }
    return picture;
}

RgbPicture CropPicture(const RgbPicture& picture, int32_t x, int32_t y, int32_t width,
                       int32_t height) {
    // Each edge is clamped into the picture, and the far edges in 64 bits so that x + width cannot
    // overflow; a negative width counts as zero. For a picture 100 wide with x = -20 and width 50:
    // left = 0, right = clamp(30, 0, 100) = 30, so 30 columns are kept.
    const int32_t left = std::clamp(x, 0, picture.Width);
    const int32_t top = std::clamp(y, 0, picture.Height);
    const auto right = static_cast<int32_t>(
        std::clamp(int64_t(x) + std::max(width, 0), int64_t(left), int64_t(picture.Width)));
    const auto bottom = static_cast<int32_t>(
        std::clamp(int64_t(y) + std::max(height, 0), int64_t(top), int64_t(picture.Height)));
    RgbPicture crop;
    if (right <= left || bottom <= top) return crop;
    crop.Resize(right - left, bottom - top);
    for (int32_t row = 0; row < crop.Height; ++row)
        std::copy_n(picture.Pixels.data() + size_t(top + row) * picture.Pitch() + size_t(left) * 3,
                    crop.Pitch(), crop.Pixels.data() + size_t(row) * crop.Pitch());
    return crop;
}

PictureHistograms HistogramsOf(const RgbPicture& picture) {
    PictureHistograms histograms;
    auto& counts = histograms.Counts;
    // The i + 2 bound skips any trailing bytes that do not make a whole pixel.
    for (size_t i = 0; i + 2 < picture.Pixels.size(); i += 3) {
        const uint8_t r = picture.Pixels[i], g = picture.Pixels[i + 1], b = picture.Pixels[i + 2];
        ++counts[0][r];
        ++counts[1][g];
        ++counts[2][b];
        // Y comes back as int16 and is clamped to 0..255 before it is used as an index.
        ++counts[3][size_t(std::clamp<int16_t>(PixelYUV(r, g, b)[0], 0, 255))];
    }
    return histograms;
}
