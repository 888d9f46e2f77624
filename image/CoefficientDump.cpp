// The coefficient dump: every plane of a transformed image as a text grid of 6-character
// fields, framed by subband so that the pyramid can be read band by band.
#include "image/AtomicFile.h"
#include "image/Image.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace {

constexpr const char* kLeftBorder = "\n     #";
constexpr const char* kBandBorder = "     #";
constexpr const char* kOpenBorder = "      ";
constexpr const char* kRule = "######";

// Sizes of the column (or row) groups of a grid: group 0 is the final low-pass band, group
// `steps` the detail of the first, finest split. The halving is the engine's, low part first.
class GroupSizes {
  public:
    GroupSizes(int32_t size, int64_t steps) : Steps(steps) {
        Halved[0] = std::max(size, 0);
        for (int i = 1; i < kHalvingsKept; ++i)
            Halved[i] = HalfOf(Halved[i - 1]);
    }

    int32_t operator[](int64_t group) const {
        if (group == 0) return After(Steps);
        return After(Steps - group) - After(Steps - group + 1);
    }

  private:
    // A 32-bit size is down to 1 (or 0) after 31 halvings, so later ones repeat the last.
    static constexpr int kHalvingsKept = 33;
    int64_t Steps;
    int32_t Halved[kHalvingsKept];

    int32_t After(int64_t halvings) const {
        return Halved[std::min<int64_t>(halvings, kHalvingsKept - 1)];
    }
};

// One plane's grid. Every line starts with its own line break, so the grid's last line has
// none; the samples are taken in storage order, one plane row per sample line.
void WritePlaneGrid(std::FILE* file, const int16_t* samples, int32_t width, int32_t height,
                    int steps) {
    const int64_t groups = int64_t(std::max(steps, 0)) + 1;
    const GroupSizes columns(width, groups - 1);
    const GroupSizes rows(height, groups - 1);
    // Column groups left of k belong to a lower detail band that spans them: their closing
    // borders stay open.
    int64_t k = 0;
    for (int64_t r = 0; r < groups; ++r) {
        for (int32_t y = 0; y < rows[r]; ++y) {
            std::fputs(kLeftBorder, file);
            for (int64_t c = 0; c < groups; ++c) {
                for (int32_t x = 0; x < columns[c]; ++x)
                    std::fprintf(file, "%6d", *samples++);
                std::fputs(c >= k ? kBandBorder : kOpenBorder, file);
            }
        }
        if (r != 0 && r != groups - 1) ++k;
        if (r < groups - 1) {
            // The rule stays open under the right-hand detail bands that continue below it.
            std::fputs(kLeftBorder, file);
            for (int64_t c = 0; c < groups; ++c) {
                const char* filler = c <= k + 1 ? kRule : kOpenBorder;
                for (int32_t x = 0; x < columns[c]; ++x)
                    std::fputs(filler, file);
                std::fputs(kRule, file);
            }
        }
    }
}

void WritePlane(std::FILE* file, const char* name, const int16_t* samples, int32_t width,
                int32_t height, int steps) {
    std::fprintf(file, "\n\n\n\n[%s]\n", name);
    WritePlaneGrid(file, samples, width, height, steps);
}

} // namespace

bool cImage::WriteCoefficients(const char* fileName, int steps) const {
    cAtomicFile output(fileName);
    std::FILE* file = output.Stream();
    if (!file) return false;
    WriteCoefficients(file, steps);
    return output.Commit();
}

bool cImage::WriteCoefficients(std::FILE* file, int steps) const {
    // An image without planes writes nothing, whatever format it names.
    if (PlaneCount() > 0) {
        switch (Format) {
        case FORMAT_RGB:
            WritePlane(file, "R", Plane0.get(), Width, Height, steps);
            WritePlane(file, "G", Plane1.get(), Width, Height, steps);
            WritePlane(file, "B", Plane2.get(), Width, Height, steps);
            break;
        case FORMAT_YUV:
            WritePlane(file, "Y", Plane0.get(), Width, Height, steps);
            WritePlane(file, "U", Plane1.get(), HalfWidth, Height, steps);
            WritePlane(file, "V", Plane2.get(), HalfWidth, Height, steps);
            break;
        case FORMAT_MONOCHROME:
            WritePlane(file, "MONOCHROME", Plane0.get(), Width, Height, steps);
            break;
        default:
            break;
        }
    }
    return std::fflush(file) == 0 && !std::ferror(file);
}
