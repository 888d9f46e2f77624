// The colour rules on single rows, shared by the image's conversions and the bitmap bridge.
#pragma once

#include <cstdint>

// RGB samples (taken as unsigned 16-bit) of one row to its Y row and 4:2:2 U and V rows.
void ForwardRow(const int16_t* r, const int16_t* g, const int16_t* b, int32_t width, int16_t* y,
                int16_t* u, int16_t* v);
// A row of interleaved 8-bit pixels (red, green, blue) to its Y, U and V rows as ForwardRow
// converts them; its R, G and B rows are left in r, g and b, width samples each.
void ForwardPixelRow(const uint8_t* pixels, int32_t width, int16_t* r, int16_t* g, int16_t* b,
                     int16_t* y, int16_t* u, int16_t* v);
// Y, U and V rows to RGB rows clamped to 0..255.
void InverseRow(const int16_t* y, const int16_t* u, const int16_t* v, int32_t width, int16_t* r,
                int16_t* g, int16_t* b);
