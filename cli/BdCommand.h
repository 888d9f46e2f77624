// bd: BD-rate and BD-PSNR of every coder in a table that rd wrote, against one anchor coder. As
// the other subcommands, input that ends the command throws std::runtime_error with one
// sentence; nothing is printed then.
#pragma once

#include "rd/BdRate.h"

#include <ostream>
#include <string>

// The columns a quality may be read from.
inline constexpr const char* kBdMeasures[] = {"psnr_yuv", "psnr_rgb", "psnr_y"};

struct BdCommandOptions {
    // The CSV, its columns found by the names in its header line.
    std::string Table;
    std::string Anchor = "jpeg2000";
    BdMethod Method = BdMethod::Pchip;
    std::string Measure = "psnr_yuv";
    bool Json = false;
};

// For each picture and each coder but the anchor, in the order they first appear, the two
// deltas and the spans they cover; then each coder's mean over the pictures. An aligned table,
// or one JSON object a line.
void RunBd(const BdCommandOptions& options, std::ostream& out);
