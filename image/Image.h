// cImage: one picture as up to three planes of signed 16-bit samples (RGB, YUV 4:2:2 or
// monochrome), with its colour conversions, error measure and coefficient dump.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

// The rounded-up half of a size: the chroma width of a picture, and the low-pass part of every
// line and region of a transform. Computed in 64 bits, so that no 32-bit size overflows.
constexpr int32_t HalfOf(int32_t size) {
    return static_cast<int32_t>((int64_t(size) + 1) >> 1);
}

enum : int32_t {
    FORMAT_RGB = 1,        // three full planes R, G, B
    FORMAT_YUV = 2,        // full Y, half-width U and V (4:2:2)
    FORMAT_MONOCHROME = 3, // Plane0 only
};

class cImage {
  public:
    // Planes are separately allocated, row by row; unused planes are null. A plane may hold
    // more samples than the format uses: it is kept for later use at another format or size.
    std::unique_ptr<int16_t[]> Plane0; // R, Y or the only plane
    std::unique_ptr<int16_t[]> Plane1; // G or U
    std::unique_ptr<int16_t[]> Plane2; // B or V
    int32_t Width = 0;
    int32_t HalfWidth = 0; // always HalfOf(Width) = (Width + 1) >> 1
    int32_t Height = 0;
    int32_t Format = 0; // 0 for a new image
    int32_t Owned = 0;  // 1 while the image holds the planes its format uses

    cImage() = default;
    cImage(const cImage&) = delete;
    cImage& operator=(const cImage&) = delete;
    // Moving hands the planes over and leaves the source a new, empty image.
    cImage(cImage&& other) noexcept { Swap(other); }
    cImage& operator=(cImage&& other) noexcept {
        cImage taken(std::move(other));
        Swap(taken);
        return *this;
    }

    // (Re)allocate as that format and size, all or nothing; samples are not initialised. Planes
    // that already hold enough samples are kept.
    void AllocateRGB(int32_t width, int32_t height);
    void AllocateYUV(int32_t width, int32_t height);
    // Take the planes (Y of width x height samples, U and V of HalfOf(width) x height) as a YUV
    // picture, in place of the image's own.
    void TakeYUV(int32_t width, int32_t height, std::unique_ptr<int16_t[]> (&planes)[3]);
    // Deep copy in the source's format.
    cImage& Assign(const cImage& source);
    // Every sample of every plane of the format becomes 0.
    void Clear();
    // Divide every sample by 2^n; YUV samples round toward zero, the others toward minus infinity.
    void ShiftDown(uint8_t n);
    // Multiply every sample by 2^n, kept to 16 bits.
    void ShiftUp(uint8_t n);

    // RGB or monochrome becomes YUV 4:2:2 in place; other formats are left alone.
    void ConvertToYUV();
    // Fill from the source while converting it: RGB gives YUV, YUV gives RGB, monochrome copies.
    cImage& AssignConverted(const cImage& source);
    // YUV or monochrome becomes displayable RGB (clamped to 0..255) in place.
    void RenderRGB();

    // Write every plane to a text file framed by subband for a transform of `steps` levels.
    // Returns false when the file could not be written completely; errno then says why, and
    // an earlier file of that name is left as it was.
    bool WriteCoefficients(const char* fileName, int steps) const;
    // The same text written to an open file. Returns false when a write failed (errno says
    // why, as far as the stream kept it).
    bool WriteCoefficients(std::FILE* file, int steps) const;

    int64_t PlaneSamples() const { return int64_t(Width) * Height; }
    int64_t ChromaSamples() const { return int64_t(HalfWidth) * Height; }
    // Planes the image holds: 3 for RGB and YUV, 1 for monochrome, 0 without planes.
    int PlaneCount() const;
    // Samples of plane 0, 1 or 2 in this image's format (0 for a plane the format does not use).
    int64_t PlaneSize(int plane) const;
    int16_t* PlanePointer(int plane) const;

  private:
    // Samples each plane holds room for.
    int64_t Room[3] = {0, 0, 0};

    // New planes for those of `format` at this size that the image's own are too small for
    // (null where its own plane will do); Complete when every one could be allocated. Filling
    // them may still read the image's own planes.
    struct PlaneSet {
        std::unique_ptr<int16_t[]> Planes[3];
        bool Complete = false;
        // Where plane p of the format goes: the new plane, or the image's own.
        int16_t* Target(const cImage& image, int p) const {
            return Planes[p] ? Planes[p].get() : image.PlanePointer(p);
        }
    };
    PlaneSet GrownPlanes(int32_t format) const;
    // The set's new planes replace the image's own; the image is then in that format, owned.
    void TakePlanes(PlaneSet& set, int32_t format);
    // Free the planes and allocate new ones of that format and size, all or nothing.
    void AllocateAs(int32_t format, int32_t width, int32_t height);
    void FreePlanes();
    // No planes, and the source's format and size.
    void TakeShapeOf(const cImage& source);
    void Swap(cImage& other) noexcept;
};

// Mean of the squared sample differences of b against the reference a; 1e20 when they do not match.
double MeanSquaredError(const cImage& a, const cImage& b);
// 10 log10(255^2 / mse); 1000 when mse is 0.
double PsnrFromMse(double mse);
