// The subbands of a transformed plane in the engine's pyramid layout, and what each holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A band's rectangle within its plane: the sample at plane column x and plane row y lies in
// it when X <= x < Right() and Y <= y < Bottom().
struct BandRect {
    int32_t X = 0;      // plane column of the left edge
    int32_t Y = 0;      // plane row of the top edge
    int32_t Width = 0;  // may be 0
    int32_t Height = 0; // may be 0

    int32_t Right() const { return X + Width; }   // one past the last column
    int32_t Bottom() const { return Y + Height; } // one past the last row
    int64_t Area() const { return int64_t(Width) * Height; }
    bool operator==(const BandRect&) const = default;
};

// The filters that made a band at its split, along the rows then down the columns (L low-pass,
// H high-pass): HL is high-pass along the rows and low-pass down the columns, LH the reverse.
enum class BandOrientation : uint8_t { LL, HL, LH, HH };

// Which subband of a pyramid: its orientation and its level. A detail band's level is its split,
// 1 the first and finest; the low band's is the number of splits behind it.
struct BandKind {
    BandOrientation Orientation = BandOrientation::LL;
    int32_t Level = 0;
    bool operator==(const BandKind&) const = default;
};

// The name a user reads, the same in every view: "LL<n>" for the low band after n splits ("LL0"
// when there is none), "HL<n>", "LH<n>" and "HH<n>" for the details of split n.
std::string SubBandName(const BandKind& kind);

// Band `band` of the codec's dyadic layout over `levels` levels, 0 <= band <= 3 * levels. Band 0
// is the low band; then come the levels from the coarsest, each in the stream's order HL, HH, LH:
// bands 3i + 1, 3i + 2 and 3i + 3 belong to level levels - i.
BandKind DyadicBandKind(int32_t levels, int32_t band);

// One subband: its name, what it is and its rectangle within the plane.
struct SubBand {
    std::string Name; // SubBandName(Kind)
    BandKind Kind;
    BandRect Rect;
};

// Of `levels` levels on a plane of width x height, those that split its region: once the
// region is 1 x 1, further levels run on lines of length 1 and leave no detail band.
int32_t SplitLevels(int32_t width, int32_t height, int32_t levels);

// The bands of a plane of width x height after `levels` splits, coarsest first: the low-pass
// band, then HL, LH and HH of each split from the last to the first. Each split halves the
// top-left region as the engine does, the low part (n + 1) >> 1; bands that a split leaves
// empty (a region one sample wide or high) are not listed, and the low band is named by the
// levels that split (LL9 of a 512 x 512 plane after 10 levels). Below one level the whole
// plane is the one band LL0.
std::vector<SubBand> PyramidBands(int32_t width, int32_t height, int32_t levels);

// What the coefficients of one band hold.
struct BandStatistics {
    SubBand Band;
    double Mean = 0.0;
    double StandardDeviation = 0.0; // of the band's samples about their mean
    double EnergyShare = 0.0;       // the band's sum of squares over the plane's, 0..1
    double Entropy = 0.0;           // first-order entropy of the sample values, bits per sample
};

// The statistics of every band of PyramidBands, in that order, for a plane stored row by row.
std::vector<BandStatistics> PlaneBandStatistics(const int16_t* plane, int32_t width, int32_t height,
                                                int32_t levels);

// How well a transform gathers a plane's energy into few coefficients.
struct Compaction {
    double LowBandShare = 0.0; // the low band's sum of squares over the plane's, 0..1
    // The band variances' mean over their geometric mean, each band weighted by its share of
    // the plane's area. None when a band has no variance: the geometric mean is then 0.
    std::optional<double> CodingGain;
};

// The compaction of a plane from the statistics of all its bands, as PlaneBandStatistics
// gives them, the low band first.
Compaction PlaneCompaction(const std::vector<BandStatistics>& bands);

// How many coefficients of a band fall in each bin: bins of Width values from Low on, Low a
// multiple of Width, as many as span the band's values (about `bins`, each value alone when
// they fit). Empty for a band without coefficients.
struct BandHistogram {
    int32_t Low = 0;
    int32_t Width = 1;
    std::vector<int64_t> Counts;
};
BandHistogram HistogramOfBand(const int16_t* plane, int32_t width, const BandRect& band,
                              int32_t bins);

// How coefficients become grey levels for viewing.
enum class CoefficientScale {
    // |c| times the gain, clamped to 255.
    Magnitude,
    // log(1 + |c|) over log(1 + the plane's largest |c|), times 255: every band visible at once.
    LogMagnitude,
};

// One grey level (0..255) per sample of the plane, row by row.
std::vector<uint8_t> CoefficientShades(const int16_t* plane, int32_t width, int32_t height,
                                       CoefficientScale scale, int gain);
