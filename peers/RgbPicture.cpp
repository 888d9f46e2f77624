// RgbPicture: the picture the peer codecs take and give.
#include "peers/RgbPicture.h"

void RgbPicture::Resize(int32_t width, int32_t height) {
    Width = width;
    Height = height;
    // Three bytes a pixel. resize keeps the bytes already there and zero-fills only new ones.
    Pixels.resize(size_t(width) * size_t(height) * 3);
}

void ImageFromPicture(const RgbPicture& picture, cImage& image) {
    image.AllocateRGB(picture.Width, picture.Height);
    // AllocateRGB leaves the image without planes when it cannot allocate, and then nothing is
    // copied.
    if (image.Owned == 0) return;
    const uint8_t* rgb = picture.Pixels.data();
    int16_t* r = image.Plane0.get();
    int16_t* g = image.Plane1.get();
    int16_t* b = image.Plane2.get();
    // Splits the packed bytes into planes: pixel i's red, green and blue come from bytes 3i, 3i+1
    // and 3i+2.
    for (int64_t i = 0; i < image.PlaneSamples(); ++i) {
        r[i] = rgb[3 * i];
        g[i] = rgb[3 * i + 1];
        b[i] = rgb[3 * i + 2];
    }
}

RgbPicture PictureFromRgbImage(const cImage& image) {
    RgbPicture picture;
    picture.Resize(image.Width, image.Height);
    uint8_t* rgb = picture.Pixels.data();
    const int16_t* r = image.Plane0.get();
    const int16_t* g = image.Plane1.get();
    const int16_t* b = image.Plane2.get();
    for (int64_t i = 0; i < image.PlaneSamples(); ++i) {
        // Each sample becomes one byte, which keeps its value for samples in 0..255.
        rgb[3 * i] = static_cast<uint8_t>(r[i]);
        rgb[3 * i + 1] = static_cast<uint8_t>(g[i]);
        rgb[3 * i + 2] = static_cast<uint8_t>(b[i]);
    }
    return picture;
}
