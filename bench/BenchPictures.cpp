// The pictures the benchmarks code.
#include "bench/BenchPictures.h"

#include <QImage>

#include <algorithm>
#include <cstring>
#include <vector>

RgbPicture ReadDefaultPicture() {
    RgbPicture picture;
    const QImage file =
        QImage(QStringLiteral(WAVELET_ASSETS "/zelp.bmp")).convertToFormat(QImage::Format_RGB888);
    // An unreadable file leaves the picture empty, and the benchmarks check for that before timing
    // anything.
    if (file.isNull()) return picture;
    picture.Resize(file.width(), file.height());
    // The rows are copied one at a time because QImage aligns each scan line to 4 bytes, so its
    // rows need not be packed the way the picture's are.
    for (int32_t y = 0; y < picture.Height; ++y)
        std::memcpy(picture.Pixels.data() + picture.Pitch() * size_t(y), file.constScanLine(y),
                    picture.Pitch());
    return picture;
}

namespace {

// Output sample i of a line scaled up by f lies at (2i + 1 - f) / 2f source samples: between
// source samples First and First + 1 (both kept within 0..n - 1), Weight / 2f of the way.
struct Tap {
    int32_t First;
    int32_t Second;
    int32_t Weight;
};

std::vector<Tap> Taps(int32_t n, int32_t f) {
    std::vector<Tap> taps(size_t(n) * size_t(f));
    for (int32_t i = 0; i < n * f; ++i) {
        const int32_t at = 2 * i + 1 - f;
        // Integer division truncates toward zero, so a negative position (as low as 1 - f for the
        // first outputs) is set to -1 by hand; the weight then stays within 0..2f - 1. For
        // example, with f = 2, output 0 has at = -1, first -1 and weight 3, and the clamping makes
        // both taps source 0, so the edge repeats.
        const int32_t first = at >= 0 ? at / (2 * f) : -1;
        const int32_t weight = at - first * 2 * f;
        taps[size_t(i)] = {std::max(first, 0), std::min(first + 1, n - 1), weight};
    }
    return taps;
}

} // namespace

RgbPicture ScaledUp(const RgbPicture& picture, int32_t factor) {
    RgbPicture large;
    large.Resize(picture.Width * factor, picture.Height * factor);
    const std::vector<Tap> columns = Taps(picture.Width, factor);
    const std::vector<Tap> rows = Taps(picture.Height, factor);
    const int32_t whole = 2 * factor;
    for (int32_t y = 0; y < large.Height; ++y) {
        const Tap& row = rows[size_t(y)];
        const uint8_t* above = picture.Pixels.data() + picture.Pitch() * size_t(row.First);
        const uint8_t* below = picture.Pixels.data() + picture.Pitch() * size_t(row.Second);
        uint8_t* out = large.Pixels.data() + large.Pitch() * size_t(y);
        for (int32_t x = 0; x < large.Width; ++x) {
            const Tap& column = columns[size_t(x)];
            for (int32_t c = 0; c < 3; ++c) {
                const int32_t left = 3 * column.First + c;
                const int32_t right = 3 * column.Second + c;
                const int32_t top =
                    above[left] * (whole - column.Weight) + above[right] * column.Weight;
                const int32_t bottom =
                    below[left] * (whole - column.Weight) + below[right] * column.Weight;
                // Each pass weighs its pair out of 2f, so sum is 4f² times the sample; adding half
                // the divisor rounds to nearest (f = 2: add 8, divide by 16).
                const int32_t sum = top * (whole - row.Weight) + bottom * row.Weight;
                out[3 * x + c] = uint8_t((sum + whole * whole / 2) / (whole * whole));
            }
        }
    }
    return large;
}
