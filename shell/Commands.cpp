// The commands' steps over the core.
#include "shell/Commands.h"

#include "shell/Text.h"

#include <cmath>

namespace {

std::string ErrorCaption(const char* prefix, double mse) {
    return std::string(prefix) + ": RMSE = " + Fixed(std::sqrt(mse), 2) +
           ", PSNR = " + Fixed(PsnrFromMse(mse), 2);
}

} // namespace

std::optional<std::string> RoundTrip(const cImage& rgb, cImage& shown) {
    if (!rgb.Owned || rgb.PlaneSamples() <= 0) return std::nullopt;
    shown.AssignConverted(rgb);
    shown.RenderRGB();
    return ErrorCaption("[YUV]", MeanSquaredError(rgb, shown));
}
