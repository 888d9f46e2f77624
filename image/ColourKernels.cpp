// The colour rules on rows, in loops the compiler vectorises. Compiled once per level as
// kernels::KERNEL_LEVEL; nothing but the table has external linkage (see image/Cpu.h).
#include "image/ColourKernels.h"

#include <cstdint>
#include <type_traits>

namespace kernels::KERNEL_LEVEL {
namespace {

int32_t Min(int32_t a, int32_t b) {
    return a < b ? a : b;
}

int32_t Clamp(int32_t x, int32_t lo, int32_t hi) {
    return x < lo ? lo : x > hi ? hi : x;
}

void ForwardRow(const int16_t* r, const int16_t* g, const int16_t* b, int32_t width, int16_t* y,
                int16_t* u, int16_t* v) {
    // Samples are taken as unsigned 16-bit values; each division truncates toward zero. Each
    // pixel's chroma goes through local arrays a block at a time, so that the arithmetic runs
    // over plain arrays the compiler can vectorise.
    constexpr int32_t kBlock = 256;
    int16_t blue[kBlock], red[kBlock];
    for (int32_t start = 0; start < width; start += kBlock) {
        const int32_t n = Min(kBlock, width - start);
        const int16_t* rk = r + start;
        const int16_t* gk = g + start;
        const int16_t* bk = b + start;
        int16_t* yk = y + start;
        for (int32_t k = 0; k < n; ++k) {
            const int32_t R = uint16_t(rk[k]), G = uint16_t(gk[k]), B = uint16_t(bk[k]);
            yk[k] = static_cast<int16_t>((289 * R + 577 * G + 134 * B) / 1000);
            blue[k] = static_cast<int16_t>((500 * B - 168 * R - 332 * G) / 1000);
            red[k] = static_cast<int16_t>((500 * R - 419 * G - 81 * B) / 1000);
        }
        // The pair's chroma is the floor of the half of its 16-bit sum; an odd last pixel
        // keeps its own.
        const int32_t pairs = n >> 1;
        int16_t* uj = u + start / 2;
        int16_t* vj = v + start / 2;
        for (int32_t j = 0; j < pairs; ++j) {
            uj[j] = static_cast<int16_t>(static_cast<int16_t>(blue[2 * j] + blue[2 * j + 1]) >> 1);
            vj[j] = static_cast<int16_t>(static_cast<int16_t>(red[2 * j] + red[2 * j + 1]) >> 1);
        }
        if (n & 1) {
            uj[pairs] = blue[n - 1];
            vj[pairs] = red[n - 1];
        }
    }
}

// The inverse rule in integers. Each coefficient is a double just below its decimal value:
//   1.4075 -> 563/400 - 3/(400 * 2^48)        1.779  -> 1779/1000 - 3/(1000 * 2^45)
//   0.3455 -> (3455 - 4720/2^54)/10000        0.7169 -> (7169 - 3296/2^54)/10000
// For 16-bit samples the exact value of R, (400Y + 563V - 3V/2^48)/400, is within 2^-40 of the
// decimal value (400Y + 563V)/400, which when not an integer lies at least 1/400 from every
// integer; the 80-bit products and sums add less than 2^-46. So R is the floor of the decimal
// value, less 1 where that is an integer and V > 0; B likewise with U. Truncation and floor
// differ only below 0, which the clamp takes to 0 either way.
//
// G is (N + 16(295U + 206V)/2^54)/10000 with N = 10000Y - 3455U - 7169V: the floor of N/10000,
// less 1 where N is a multiple of 10000 and 295U + 206V < 0. Near the line 295U + 206V = 0 with
// large chroma that offset is smaller than the 80-bit rounding of the products, which then
// decides on its own; there the 80-bit rule itself is evaluated (never for chroma within
// -4095..4095, so never for a natural picture).

// floor(n / (2^shift * d)) clamped to 0..255, as floor(floor(n / 2^shift) / d). Clamping first
// leaves the quotient of a small non-negative value, which the compiler forms with a multiply
// and a shift, in vector registers and in 16-bit lanes where 256 d fits them.
template <int32_t shift, int32_t d> int16_t FloorClamped(int32_t n) {
    using Lane = std::conditional_t<256 * d <= 65536, uint16_t, uint32_t>;
    const auto x = static_cast<Lane>(Clamp(n, 0, (256 * d << shift) - 1) >> shift);
    return static_cast<int16_t>(x / static_cast<Lane>(d));
}

int16_t Red(int32_t Y, int32_t cv) {
    return FloorClamped<4, 25>(400 * Y + 563 * cv - (cv > 0));
}

int16_t Blue(int32_t Y, int32_t cu) {
    return FloorClamped<3, 125>(1000 * Y + 1779 * cu - (cu > 0));
}

// Where 295U + 206V is this close to 0 and |V| this large, 80-bit rounding may decide green.
int32_t GreenNeedsExtended(int32_t cu, int32_t cv) {
    const int32_t side = 295 * cu + 206 * cv;
    return int32_t(static_cast<uint32_t>(side + 32767) < 65535u) &
           int32_t(static_cast<uint32_t>(cv + 4095) > 8190u);
}

int16_t Green(int32_t Y, int32_t cu, int32_t cv) {
    // The shift gives -1 exactly when the exact value lies below an integer N/10000.
    return FloorClamped<0, 10000>(10000 * Y - 3455 * cu - 7169 * cv +
                                  ((295 * cu + 206 * cv) >> 31));
}

// The rule as stated: double constants, 80-bit products and sums, truncation toward zero.
int16_t ExtendedGreen(int32_t Y, int32_t cu, int32_t cv) {
    constexpr long double kGU = 0.3455, kGV = 0.7169;
    const auto exact = static_cast<int32_t>(static_cast<long double>(Y) - kGU * cu - kGV * cv);
    return static_cast<int16_t>(Clamp(exact, 0, 255));
}

void InverseRow(const int16_t* y, const int16_t* u, const int16_t* v, int32_t width, int16_t* r,
                int16_t* g, int16_t* b) {
    // The chroma of each pixel goes through local arrays a block at a time, so that the
    // arithmetic runs over plain arrays the compiler can vectorise.
    constexpr int32_t kBlock = 256;
    int16_t cu[kBlock], cv[kBlock];
    // Pixels before `last` take their pair's chroma or the mean of two neighbouring samples;
    // the last one or two take the row's last chroma sample without interpolation.
    const int32_t last = (width & 1) ? width - 1 : width - 2;
    const auto half = static_cast<int32_t>((int64_t(width) + 1) >> 1);
    for (int32_t start = 0; start < width; start += kBlock) {
        const int32_t n = Min(kBlock, width - start);
        const int32_t pairs = Clamp(last - start, 0, n) >> 1;
        const int16_t* uj = u + start / 2;
        const int16_t* vj = v + start / 2;
        for (int32_t k = 0; k < pairs; ++k) {
            cu[2 * k] = uj[k];
            cv[2 * k] = vj[k];
            cu[2 * k + 1] = static_cast<int16_t>((int32_t(uj[k]) + uj[k + 1]) >> 1);
            cv[2 * k + 1] = static_cast<int16_t>((int32_t(vj[k]) + vj[k + 1]) >> 1);
        }
        for (int32_t k = 2 * pairs; k < n; ++k) {
            cu[k] = u[half - 1];
            cv[k] = v[half - 1];
        }

        const int16_t* yk = y + start;
        int16_t* rk = r + start;
        int16_t* gk = g + start;
        int16_t* bk = b + start;
        int32_t extended = 0;
        for (int32_t k = 0; k < n; ++k) {
            rk[k] = Red(yk[k], cv[k]);
            gk[k] = Green(yk[k], cu[k], cv[k]);
            bk[k] = Blue(yk[k], cu[k]);
            extended |= GreenNeedsExtended(cu[k], cv[k]);
        }
        if (!extended) continue;
        for (int32_t k = 0; k < n; ++k)
            if (GreenNeedsExtended(cu[k], cv[k])) gk[k] = ExtendedGreen(yk[k], cu[k], cv[k]);
    }
}

} // namespace

const ColourKernels kColours{ForwardRow, InverseRow};

} // namespace kernels::KERNEL_LEVEL
