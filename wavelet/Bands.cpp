// Subbands of the pyramid layout, their statistics and their grey levels.
#include "wavelet/Bands.h"

#include "image/Image.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// The enum's order LL, HL, LH, HH is the index into prefixes, so {HH, 2} gives "HH2".
std::string SubBandName(const BandKind& kind) {
    static const char* const prefixes[] = {"LL", "HL", "LH", "HH"};
    return prefixes[static_cast<size_t>(kind.Orientation)] + std::to_string(kind.Level);
}

// Three detail bands per level after band 0. With levels = 3, band 1 is HL3 and band 5 is HH2: (5
// - 1) % 3 = 1 picks HH, and 3 - 4 / 3 = 2.
BandKind DyadicBandKind(int32_t levels, int32_t band) {
    if (band == 0) return {BandOrientation::LL, levels};
    static const BandOrientation streamOrder[] = {BandOrientation::HL, BandOrientation::HH,
                                                  BandOrientation::LH};
    return {streamOrder[(band - 1) % 3], levels - (band - 1) / 3};
}

// Stops as soon as both sides are 1. A 512 x 512 plane reaches 1 x 1 after 9 halvings, so 10
// levels return 9.
int32_t SplitLevels(int32_t width, int32_t height, int32_t levels) {
    int32_t splits = 0;
    for (; splits < levels && (width > 1 || height > 1); ++splits) {
        width = HalfOf(width);
        height = HalfOf(height);
    }
    return splits;
}

std::vector<SubBand> PyramidBands(int32_t width, int32_t height, int32_t levels) {
    // Negative sizes are clamped to 0 so that no rectangle gets a negative width or height.
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (levels < 1) {
        const BandKind whole{BandOrientation::LL, 0};
        return {{SubBandName(whole), whole, {0, 0, width, height}}};
    }
    // Regions before each split, first split first.
    std::vector<int32_t> widths{width}, heights{height};
    // widths[i] is the region's width before split i + 1, and widths[levels] is the final low
    // band. A width of 5 over 2 levels gives 5, 3, 2.
    for (int32_t level = 1; level <= levels; ++level) {
        widths.push_back(HalfOf(widths.back()));
        heights.push_back(HalfOf(heights.back()));
    }
    std::vector<SubBand> bands;
    const auto add = [&bands](BandOrientation orientation, int32_t level, const BandRect& rect) {
        const BandKind kind{orientation, level};
        // A split of a region one sample wide leaves a high part of width 0. Such bands are
        // dropped here rather than listed empty.
        if (rect.Area() > 0) bands.push_back({SubBandName(kind), kind, rect});
    };
    const auto last = static_cast<size_t>(levels);
    // The low band is named by the splits that actually happened, not by the levels asked for.
    add(BandOrientation::LL, SplitLevels(width, height, levels),
        {0, 0, widths[last], heights[last]});
    // Runs from the last split to the first, so the list goes from coarsest to finest after the
    // low band.
    for (int32_t level = levels; level >= 1; --level) {
        const auto before = static_cast<size_t>(level - 1);
        // The low part of a split is the next, smaller region and the high part is what remains. A
        // width of 5 splits into lw = 3 and hw = 2.
        const int32_t lw = widths[before + 1], lh = heights[before + 1];
        const int32_t hw = widths[before] - lw, hh = heights[before] - lh;
        add(BandOrientation::HL, level, {lw, 0, hw, lh});
        add(BandOrientation::LH, level, {0, lh, lw, hh});
        add(BandOrientation::HH, level, {lw, lh, hw, hh});
    }
    return bands;
}

std::vector<BandStatistics> PlaneBandStatistics(const int16_t* plane, int32_t width, int32_t height,
                                                int32_t levels) {
    std::vector<BandStatistics> all;
    double planeEnergy = 0.0;
    std::vector<int16_t> samples;
    // `width` serves as the row pitch when each band's rows are gathered into `samples`.
    for (const SubBand& band : PyramidBands(width, height, levels)) {
        samples.clear();
        const BandRect& r = band.Rect;
        for (int32_t y = r.Y; y < r.Bottom(); ++y) {
            const int16_t* row = plane + int64_t(y) * width + r.X;
            samples.insert(samples.end(), row, row + r.Width);
        }
        const auto n = static_cast<double>(samples.size());
        double sum = 0.0, squares = 0.0;
        for (int16_t s : samples) {
            sum += s;
            squares += double(s) * s;
        }
        BandStatistics stats;
        stats.Band = band;
        stats.Mean = sum / n;
        // The max keeps rounding in E[x²] - mean² from giving a tiny negative value to sqrt.
        stats.StandardDeviation = std::sqrt(std::max(0.0, squares / n - stats.Mean * stats.Mean));
        // Holds the band's raw sum of squares until the loop below divides it by the plane's
        // total.
        stats.EnergyShare = squares;
        // Runs of equal values in sorted order are the histogram's bins.
        std::sort(samples.begin(), samples.end());
        // Each run of equal sorted values is one bin. For {0, 0, 1, 3}, the runs of 2, 1 and 1
        // give p = 0.5, 0.25 and 0.25, which is 1.5 bits.
        for (size_t i = 0; i < samples.size();) {
            size_t j = i;
            while (j < samples.size() && samples[j] == samples[i])
                ++j;
            const double p = static_cast<double>(j - i) / n;
            stats.Entropy -= p * std::log2(p);
            i = j;
        }
        planeEnergy += squares;
        all.push_back(stats);
    }
    for (BandStatistics& stats : all)
        stats.EnergyShare = planeEnergy > 0.0 ? stats.EnergyShare / planeEnergy : 0.0;
    return all;
}

Compaction PlaneCompaction(const std::vector<BandStatistics>& bands) {
    Compaction compaction;
    if (bands.empty()) return compaction;
    // PyramidBands lists the low band first.
    compaction.LowBandShare = bands.front().EnergyShare;
    double area = 0.0;
    for (const BandStatistics& b : bands)
        area += static_cast<double>(b.Band.Rect.Area());
    // Logarithms keep the product of many small powers from underflowing.
    double mean = 0.0, logGeometric = 0.0;
    for (const BandStatistics& b : bands) {
        const double variance = b.StandardDeviation * b.StandardDeviation;
        // The test is also true for NaN. CodingGain then stays empty while LowBandShare is already
        // set.
        if (!(variance > 0.0)) return compaction;
        // The weights are area shares and sum to 1 over all bands.
        const double weight = static_cast<double>(b.Band.Rect.Area()) / area;
        mean += weight * variance;
        logGeometric += weight * std::log(variance);
    }
    // Two equal-area bands with variances 1 and 4 give a mean of 2.5 and a geometric mean of 2, so
    // the gain is 1.25.
    compaction.CodingGain = std::exp(std::log(mean) - logGeometric);
    return compaction;
}

std::vector<uint8_t> CoefficientShades(const int16_t* plane, int32_t width, int32_t height,
                                       CoefficientScale scale, int gain) {
    const auto n =
        static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0));
    std::vector<uint8_t> shades(n);
    int32_t largest = 0;
    for (size_t i = 0; i < n; ++i)
        largest = std::max(largest, std::abs(int32_t(plane[i])));
    // top is 0 only for an all-zero plane, and every log shade is then 0.
    const double top = std::log1p(double(largest));
    for (size_t i = 0; i < n; ++i) {
        const int32_t magnitude = std::abs(int32_t(plane[i]));
        const double level = scale == CoefficientScale::Magnitude
                                 ? double(int64_t(magnitude) * gain)
                                 : (top > 0.0 ? 255.0 * std::log1p(double(magnitude)) / top : 0.0);
        shades[i] = static_cast<uint8_t>(std::lround(std::min(level, 255.0)));
    }
    return shades;
}

BandHistogram HistogramOfBand(const int16_t* plane, int32_t width, const BandRect& band,
                              int32_t bins) {
    BandHistogram histogram;
    if (band.Area() <= 0 || bins < 1) return histogram;
    int32_t low = INT16_MAX, high = INT16_MIN;
    for (int32_t y = band.Y; y < band.Bottom(); ++y)
        for (int32_t x = band.X; x < band.Right(); ++x) {
            const int32_t value = plane[int64_t(y) * width + x];
            low = std::min(low, value);
            high = std::max(high, value);
        }
    // The narrowest bins that hold every value in `bins` of them, their edges on multiples of
    // their width so that 0 starts a bin.
    histogram.Width = std::max(1, (high - low + bins) / bins);
    const auto floorTo = [&](int32_t value) {
        const int32_t w = histogram.Width;
        // Integer division truncates toward zero, so negative values are floored separately. This
        // gives floorTo(-5) = -8.
        return (value >= 0 ? value / w : -((-value + w - 1) / w)) * w;
    };
    histogram.Low = floorTo(low);
    histogram.Counts.assign(size_t((floorTo(high) - histogram.Low) / histogram.Width + 1), 0);
    for (int32_t y = band.Y; y < band.Bottom(); ++y)
        for (int32_t x = band.X; x < band.Right(); ++x) {
            const int32_t value = plane[int64_t(y) * width + x];
            // value - Low is never negative, so plain division is the floor here. The value 10
            // falls in bin 18 / 4 = 4.
            ++histogram.Counts[size_t((value - histogram.Low) / histogram.Width)];
        }
    return histogram;
}
