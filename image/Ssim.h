// The structural similarity of two planes (SSIM) and its multi-scale form (MS-SSIM), fed a row
// at a time so that a measure never needs a whole picture as floats.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The window of the structural similarity: 11 x 11 Gaussian, sigma 1.5, normalised to sum 1.
inline constexpr int32_t kSsimWindow = 11;

// The SSIM of two planes of the same size, fed a row at a time from the top: local means,
// variances and covariance weighted by the window (population form), K1 = 0.01, K2 = 0.03,
// L = 255, averaged over the positions where the whole window lies inside the planes
// (no padding, no down-scaling). Holds about kSsimWindow rows of working data, never whole
// planes. The window's sums and the measure are worked out in double.
class cSsim {
  public:
    // keepMap: also keep the SSIM map of the valid positions ((width-10) x (height-10),
    // row-major).
    cSsim(int32_t width, int32_t height, bool keepMap = false);
    // Both sides at least kSsimWindow: otherwise there is no SSIM.
    bool Defined() const;
    // The next row of each plane (width samples each): whole numbers of 16 bits, or the means
    // of 2 x 2 blocks of them that MS-SSIM's halving makes, down to its fifth level. Rows
    // beyond height are ignored.
    void AddRow(const float* a, const float* b);
    void AddRow(const int16_t* a, const int16_t* b);
    // After all rows: the mean SSIM over the valid positions; nullopt when not Defined() or
    // before the last row.
    std::optional<double> Mean() const;
    // After all rows: the mean of the contrast-structure map (2 sxy + C2) / (sx^2 + sy^2 + C2).
    std::optional<double> MeanContrastStructure() const;
    // The map kept with keepMap (empty otherwise), and its size.
    const std::vector<float>& Map() const { return MapValues; }
    int32_t MapWidth() const;
    int32_t MapHeight() const;

  private:
    int32_t Width, Height;
    bool KeepMap;
    int32_t RowsIn = 0;
    // The last kSsimWindow rows as the sums a + b and differences a - b (see SsimKernels.h).
    std::vector<float> Ring;
    // The kernel's scratch, and the measures of one row of positions.
    std::vector<double> Scratch, RowSsim, RowCs;
    double SsimTotal = 0.0, CsTotal = 0.0;
    std::vector<float> MapValues;

    std::optional<double> MeanOf(double total) const;
    // Whether a row is still taken, and the measure of the window once the row is in the ring.
    bool TakesRow() const;
    void Measure();
};

// MS-SSIM (Wang, Simoncelli and Bovik 2003, as their reference code does it): five levels; at
// levels 1..4 the mean contrast-structure mcs_j, at level 5 the mean SSIM; between levels each
// plane is averaged over 2 x 2 blocks (an odd last row or column repeated) and every second
// sample kept, so a side n becomes ceil(n/2); MS-SSIM = prod_{j=1..4} mcs_j^b_j * mssim_5^b_5
// with b = (0.0448, 0.2856, 0.3001, 0.2363, 0.1333). Fed a row at a time like cSsim, and every
// level streamed: each pair of rows of a level makes the next level's row, so no level keeps
// its planes.
class cMsSsim {
  public:
    static constexpr int32_t kLevels = 5;

    cMsSsim(int32_t width, int32_t height);
    // The side at level 5 is at least kSsimWindow.
    bool Defined() const;
    void AddRow(const float* a, const float* b);
    void AddRow(const int16_t* a, const int16_t* b);
    // After all rows; nullopt when not Defined(), before the last row, or when a factor
    // (mcs_j or mssim_5) is negative.
    std::optional<double> Value() const;
    // After all rows: mcs_1 .. mcs_4 and mssim_5, the factors of Value(); nullopt when not
    // Defined() or before the last row.
    std::optional<std::array<double, kLevels>> Factors() const;
    // After all rows: the SSIM of the planes as fed (level 1), as cSsim's Mean() gives it, so
    // that a measure of both needs no second pass; nullopt as Factors().
    std::optional<double> Ssim() const;

  private:
    // A level's measure; its width and height; and, while it waits for the row below, its
    // even row, then the row of the next level the two make.
    struct Level {
        cSsim Ssim;
        int32_t Width, Height;
        int32_t RowsIn = 0;
        std::vector<float> UpperA, UpperB, HalfA, HalfB;

        Level(int32_t width, int32_t height);
    };
    int32_t Width, Height;
    std::vector<Level> Levels;

    template <class Sample> void Feed(size_t level, const Sample* a, const Sample* b);
};
