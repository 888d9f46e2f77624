// The steps of the program's commands, shared by the desktop program and the command-line
// tool: each takes planar images and parameters and returns what the command shows.
#pragma once

#include "image/Image.h"

#include <optional>
#include <string>

// The colour round trip of an RGB picture: `shown` becomes the picture converted to YUV 4:2:2
// and rendered back to RGB. Returns the caption with RMSE and PSNR, or nothing for a picture
// without pixels, which has no error to measure.
std::optional<std::string> RoundTrip(const cImage& rgb, cImage& shown);
