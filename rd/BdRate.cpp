// BD-rate and BD-PSNR: each curve drawn through its points by the chosen method and integrated
// exactly over the span both curves cover.
#include "rd/BdRate.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <tuple>
#include <utility>

namespace {

// A curve as one of the two measures reads it: x strictly increasing, y at each x.
struct Curve {
    std::vector<double> X;
    std::vector<double> Y;
};

// The points with quality as x and log10 of the rate as y (for BD-rate), or the other way
// round, sorted by x; at a repeated x only the better point stays: the fewest bits for a
// quality, the highest quality for a rate.
Curve MakeCurve(const std::vector<BdPoint>& points, bool qualityAsX) {
    std::vector<std::pair<double, double>> xy;
    for (const BdPoint& point : points) {
        const double rate = std::log10(point.Bpp);
        xy.emplace_back(qualityAsX ? point.Quality : rate, qualityAsX ? rate : point.Quality);
    }
    std::sort(xy.begin(), xy.end(), [qualityAsX](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return qualityAsX ? a.second < b.second : a.second > b.second;
    });
    Curve curve;
    for (const auto& [x, y] : xy)
        if (curve.X.empty() || x != curve.X.back()) {
            curve.X.push_back(x);
            curve.Y.push_back(y);
        }
    return curve;
}

// The coefficients c of the polynomial c0 + c1 t + c2 t^2 + c3 t^3 nearest the points (t, y)
// in least squares, by Householder reflections of the Vandermonde matrix. t is kept within
// [-1, 1], where that matrix is well conditioned; the points hold four distinct t at least.
std::array<double, 4> CubicFit(const std::vector<double>& t, std::vector<double> y) {
    const size_t n = t.size();
    std::vector<std::array<double, 4>> a(n);
    for (size_t i = 0; i < n; ++i)
        a[i] = {1.0, t[i], t[i] * t[i], t[i] * t[i] * t[i]};
    for (size_t k = 0; k < 4; ++k) {
        double norm = 0.0;
        for (size_t i = k; i < n; ++i)
            norm += a[i][k] * a[i][k];
        norm = std::sqrt(norm);
        const double alpha = a[k][k] > 0.0 ? -norm : norm;
        // v = column k below the diagonal, less alpha at its top; H = I - 2 v v' / v'v.
        std::vector<double> v(n - k);
        for (size_t i = k; i < n; ++i)
            v[i - k] = a[i][k];
        v[0] -= alpha;
        double vv = 0.0;
        for (const double value : v)
            vv += value * value;
        const auto reflect = [&](auto column) {
            double dot = 0.0;
            for (size_t i = k; i < n; ++i)
                dot += v[i - k] * column(i);
            const double scale = 2.0 * dot / vv;
            for (size_t i = k; i < n; ++i)
                column(i) -= scale * v[i - k];
        };
        for (size_t j = k + 1; j < 4; ++j)
            reflect([&a, j](size_t i) -> double& { return a[i][j]; });
        reflect([&y](size_t i) -> double& { return y[i]; });
        a[k][k] = alpha;
    }
    std::array<double, 4> c{};
    for (size_t k = 4; k-- > 0;) {
        double sum = y[k];
        for (size_t j = k + 1; j < 4; ++j)
            sum -= a[k][j] * c[j];
        c[k] = sum / a[k][k];
    }
    return c;
}

// The integral from a to b of the cubic fitted to the curve, in t = (x - centre) / half, where
// the points span t from -1 to 1.
double CubicIntegral(const Curve& curve, double a, double b) {
    const double centre = (curve.X.front() + curve.X.back()) / 2.0;
    const double half = (curve.X.back() - curve.X.front()) / 2.0;
    std::vector<double> t;
    for (const double x : curve.X)
        t.push_back((x - centre) / half);
    const std::array<double, 4> c = CubicFit(t, curve.Y);
    const auto antiderivative = [&c](double s) {
        return s * (c[0] + s * (c[1] / 2.0 + s * (c[2] / 3.0 + s * c[3] / 4.0)));
    };
    return half * (antiderivative((b - centre) / half) - antiderivative((a - centre) / half));
}

// The integral from a to b of the cubic Hermite spline through the points with the slopes d
// there, piece by piece, each piece's polynomial in x - x[k] as SciPy forms it.
double HermiteIntegral(const Curve& curve, const std::vector<double>& d, double a, double b) {
    double sum = 0.0;
    for (size_t k = 0; k + 1 < curve.X.size(); ++k) {
        const double from = std::max(a, curve.X[k]);
        const double to = std::min(b, curve.X[k + 1]);
        if (!(from < to)) continue;
        const double h = curve.X[k + 1] - curve.X[k];
        const double slope = (curve.Y[k + 1] - curve.Y[k]) / h;
        const double t = (d[k] + d[k + 1] - 2.0 * slope) / h;
        const double c3 = t / h;
        const double c2 = (slope - d[k]) / h - t;
        const double c1 = d[k];
        const double c0 = curve.Y[k];
        const auto antiderivative = [&](double s) {
            return s * (c0 + s * (c1 / 2.0 + s * (c2 / 3.0 + s * c3 / 4.0)));
        };
        sum += antiderivative(to - curve.X[k]) - antiderivative(from - curve.X[k]);
    }
    return sum;
}

int Sign(double value) {
    return (value > 0.0) - (value < 0.0);
}

// The slope pchip takes at an end: the one-sided three-point estimate from the two segments
// there (widths h0, h1, slopes m0, m1), kept to the shape of the data.
double PchipEndSlope(double h0, double h1, double m0, double m1) {
    const double d = ((2.0 * h0 + h1) * m0 - h0 * m1) / (h0 + h1);
    if (Sign(d) != Sign(m0)) return 0.0;
    if (Sign(m0) != Sign(m1) && std::abs(d) > 3.0 * std::abs(m0)) return 3.0 * m0;
    return d;
}

// The slopes of SciPy's PchipInterpolator at the points: zero at a turn or a flat segment,
// else the weighted harmonic mean of the two segments' slopes; a straight line through two.
std::vector<double> PchipSlopes(const Curve& curve) {
    const size_t n = curve.X.size();
    std::vector<double> h(n - 1);
    std::vector<double> m(n - 1);
    for (size_t k = 0; k + 1 < n; ++k) {
        h[k] = curve.X[k + 1] - curve.X[k];
        m[k] = (curve.Y[k + 1] - curve.Y[k]) / h[k];
    }
    if (n == 2) return {m[0], m[0]};
    std::vector<double> d(n, 0.0);
    for (size_t k = 1; k + 1 < n; ++k) {
        if (Sign(m[k]) != Sign(m[k - 1]) || m[k] == 0.0 || m[k - 1] == 0.0) continue;
        const double w1 = 2.0 * h[k] + h[k - 1];
        const double w2 = h[k] + 2.0 * h[k - 1];
        d[k] = 1.0 / ((w1 / m[k - 1] + w2 / m[k]) / (w1 + w2));
    }
    d[0] = PchipEndSlope(h[0], h[1], m[0], m[1]);
    d[n - 1] = PchipEndSlope(h[n - 2], h[n - 3], m[n - 2], m[n - 3]);
    return d;
}

// The slopes of SciPy 1.10's Akima1DInterpolator: the segments' slopes extended by two
// extrapolated ones at each end, each point's slope the mean of its neighbouring segments'
// weighted by how much the slopes change on the far side; where they hardly change on either
// side (below 1e-9 of the largest change), the plain mean of the outer two.
std::vector<double> AkimaSlopes(const Curve& curve) {
    const size_t n = curve.X.size();
    std::vector<double> m(n + 3);
    for (size_t k = 0; k + 1 < n; ++k)
        m[k + 2] = (curve.Y[k + 1] - curve.Y[k]) / (curve.X[k + 1] - curve.X[k]);
    m[1] = 2.0 * m[2] - m[3];
    m[0] = 2.0 * m[1] - m[2];
    m[n + 1] = 2.0 * m[n] - m[n - 1];
    m[n + 2] = 2.0 * m[n + 1] - m[n];
    std::vector<double> f1(n);
    std::vector<double> f2(n);
    double largest = 0.0;
    for (size_t i = 0; i < n; ++i) {
        f1[i] = std::abs(m[i + 3] - m[i + 2]);
        f2[i] = std::abs(m[i + 1] - m[i]);
        largest = std::max(largest, f1[i] + f2[i]);
    }
    std::vector<double> d(n);
    for (size_t i = 0; i < n; ++i) {
        const double f12 = f1[i] + f2[i];
        d[i] = f12 > 1e-9 * largest ? (f1[i] * m[i + 1] + f2[i] * m[i + 2]) / f12
                                    : 0.5 * (m[i + 3] + m[i]);
    }
    return d;
}

double Integral(const Curve& curve, BdMethod method, double a, double b) {
    switch (method) {
    case BdMethod::Cubic:
        return CubicIntegral(curve, a, b);
    case BdMethod::Akima:
        return HermiteIntegral(curve, AkimaSlopes(curve), a, b);
    case BdMethod::Pchip:
        break;
    }
    return HermiteIntegral(curve, PchipSlopes(curve), a, b);
}

std::string Number(double value) {
    char text[64];
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    return std::string(text, result.ptr);
}

// Why the curve's points cannot be read; empty when they can.
std::string CheckPoints(const char* who, const std::vector<BdPoint>& points) {
    for (const BdPoint& point : points) {
        if (!std::isfinite(point.Bpp) || !(point.Bpp > 0.0))
            return std::string("The ") + who + " has a rate of " + Number(point.Bpp) +
                   " bits per pixel, not a positive number.";
        if (!std::isfinite(point.Quality))
            return std::string("The ") + who + " has a quality of " + Number(point.Quality) +
                   ", not a finite number.";
    }
    return {};
}

// Why the curve is too short for the method; empty when it is not.
std::string CheckLength(const char* who, const Curve& curve, const char* distinct,
                        BdMethod method) {
    if (curve.X.size() >= size_t(BdMinPoints(method))) return {};
    return std::string("The ") + who + " has too few points for " + BdMethodName(method) + ": " +
           std::to_string(curve.X.size()) + " of " + distinct + ", where it needs " +
           std::to_string(BdMinPoints(method)) + ".";
}

// The span of x both curves cover; an error when they share none, the spans shown as `shown`
// makes x a number a reader knows.
template <typename Shown>
std::string Overlap(const Curve& anchor, const Curve& tested, const char* what, Shown shown,
                    double& low, double& high) {
    low = std::max(anchor.X.front(), tested.X.front());
    high = std::min(anchor.X.back(), tested.X.back());
    if (low < high) return {};
    return std::string("The curves share no span of ") + what + ": the anchor's is from " +
           Number(shown(anchor.X.front())) + " to " + Number(shown(anchor.X.back())) +
           ", the tested curve's from " + Number(shown(tested.X.front())) + " to " +
           Number(shown(tested.X.back())) + ".";
}

// The rates both curves reach, in bits per pixel as given.
std::pair<double, double> BppSpan(const std::vector<BdPoint>& anchor,
                                  const std::vector<BdPoint>& tested) {
    const auto byBpp = [](const BdPoint& a, const BdPoint& b) { return a.Bpp < b.Bpp; };
    const auto [anchorLow, anchorHigh] = std::minmax_element(anchor.begin(), anchor.end(), byBpp);
    const auto [testedLow, testedHigh] = std::minmax_element(tested.begin(), tested.end(), byBpp);
    return {std::max(anchorLow->Bpp, testedLow->Bpp), std::min(anchorHigh->Bpp, testedHigh->Bpp)};
}

} // namespace

const char* BdMethodName(BdMethod method) {
    static const char* const names[] = {"pchip", "cubic", "akima"};
    return names[static_cast<int32_t>(method)];
}

std::optional<BdMethod> BdMethodNamed(std::string_view name) {
    for (const BdMethod method : kBdMethods)
        if (name == BdMethodName(method)) return method;
    return std::nullopt;
}

int32_t BdMinPoints(BdMethod method) {
    static const int32_t fewest[] = {2, 4, 3};
    return fewest[static_cast<int32_t>(method)];
}

BdDelta MeasureBdDelta(const std::vector<BdPoint>& anchor, const std::vector<BdPoint>& tested,
                       BdMethod method) {
    BdDelta delta;
    delta.Error = CheckPoints("anchor", anchor);
    if (delta.Error.empty()) delta.Error = CheckPoints("tested curve", tested);
    if (!delta.Error.empty()) return delta;
    const Curve anchorByQuality = MakeCurve(anchor, true);
    const Curve testedByQuality = MakeCurve(tested, true);
    const Curve anchorByRate = MakeCurve(anchor, false);
    const Curve testedByRate = MakeCurve(tested, false);
    for (const std::string& why :
         {CheckLength("anchor", anchorByQuality, "distinct quality", method),
          CheckLength("anchor", anchorByRate, "distinct rate", method),
          CheckLength("tested curve", testedByQuality, "distinct quality", method),
          CheckLength("tested curve", testedByRate, "distinct rate", method)})
        if (!why.empty()) {
            delta.Error = why;
            return delta;
        }

    double low = 0.0;
    double high = 0.0;
    delta.Error = Overlap(
        anchorByQuality, testedByQuality, "quality", [](double x) { return x; }, low, high);
    if (!delta.Error.empty()) return delta;
    double rateLow = 0.0;
    double rateHigh = 0.0;
    delta.Error = Overlap(
        anchorByRate, testedByRate, "rate (in bits per pixel)",
        [](double x) { return std::pow(10.0, x); }, rateLow, rateHigh);
    if (!delta.Error.empty()) return delta;

    const double logRatio = (Integral(testedByQuality, method, low, high) -
                             Integral(anchorByQuality, method, low, high)) /
                            (high - low);
    delta.Rate = (std::pow(10.0, logRatio) - 1.0) * 100.0;
    delta.Quality = (Integral(testedByRate, method, rateLow, rateHigh) -
                     Integral(anchorByRate, method, rateLow, rateHigh)) /
                    (rateHigh - rateLow);
    if (!std::isfinite(delta.Rate) || !std::isfinite(delta.Quality)) {
        delta.Error = "The curves lie too far apart to be measured: a BD-rate of " +
                      Number(delta.Rate) + " % and a BD-PSNR of " + Number(delta.Quality) + ".";
        delta.Rate = 0.0;
        delta.Quality = 0.0;
        return delta;
    }
    delta.Low = low;
    delta.High = high;
    std::tie(delta.BppLow, delta.BppHigh) = BppSpan(anchor, tested);
    return delta;
}
