// RgbPicture: the picture the peer codecs take and give.
#include "peers/RgbPicture.h"

void RgbPicture::Resize(int32_t width, int32_t height) {
    Width = width;
    Height = height;
    Pixels.resize(size_t(width) * size_t(height) * 3);
}
