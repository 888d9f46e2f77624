// Runs one filter's line operations on a plain row and on a strided column of a wider
// plane, so that every line table checks both addressings.
#pragma once

#include "wavelet/Wavelet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace linetest {

enum class Direction { Forward, Inverse };

// One line of a filter's table: its forward result, and what the inverse makes of that result
// (the input itself wherever the filter is exact on the line).
struct LineCase {
    const char* name;
    std::vector<int16_t> input;
    std::vector<int16_t> forward;
    std::vector<int16_t> restored;
};

inline void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

// Names parameterised cases after their table row.
struct CaseName {
    template <class Info> std::string operator()(const Info& info) const { return info.param.name; }
};

// A column of a plane this wide; the other columns carry a guard value that must survive.
constexpr int32_t ColumnStride = 5;
constexpr int32_t ColumnOffset = 2;
constexpr int16_t Guard = -12345;

inline void Run(cWavelet& filter, Direction direction, int16_t* line, int32_t length,
                int32_t stride) {
    if (direction == Direction::Forward)
        filter.ForwardLine(line, length, stride);
    else
        filter.InverseLine(line, length, stride);
}

// The line as a row of its own, transformed with scratch obtained for exactly its length.
inline std::vector<int16_t> AsRow(cWavelet& filter, Direction direction,
                                  std::vector<int16_t> line) {
    const auto length = static_cast<int32_t>(line.size());
    if (!filter.ObtainScratch(length, 1)) return {};
    Run(filter, direction, line.data(), length, 1);
    filter.ReleaseScratch();
    return line;
}

// The line as column ColumnOffset of a plane ColumnStride wide. Returns the column, or an
// empty vector when any sample outside it changed.
inline std::vector<int16_t> AsColumn(cWavelet& filter, Direction direction,
                                     const std::vector<int16_t>& line) {
    const auto length = static_cast<int32_t>(line.size());
    std::vector<int16_t> plane(line.size() * ColumnStride, Guard);
    for (size_t i = 0; i < line.size(); ++i)
        plane[i * ColumnStride + ColumnOffset] = line[i];
    if (!filter.ObtainScratch(ColumnStride, length)) return {};
    Run(filter, direction, plane.data() + ColumnOffset, length, ColumnStride);
    filter.ReleaseScratch();
    std::vector<int16_t> column(line.size());
    for (size_t i = 0; i < plane.size(); ++i) {
        if (i % ColumnStride == ColumnOffset)
            column[i / ColumnStride] = plane[i];
        else if (plane[i] != Guard)
            return {};
    }
    return column;
}

// The table row's forward result, as a row and as a column.
template <class Filter> void ExpectForward(const LineCase& c) {
    Filter filter;
    EXPECT_EQ(AsRow(filter, Direction::Forward, c.input), c.forward);
    EXPECT_EQ(AsColumn(filter, Direction::Forward, c.input), c.forward);
}

// What the inverse makes of the row's forward result, as a row and as a column.
template <class Filter> void ExpectInverse(const LineCase& c) {
    Filter filter;
    EXPECT_EQ(AsRow(filter, Direction::Inverse, c.forward), c.restored);
    EXPECT_EQ(AsColumn(filter, Direction::Inverse, c.forward), c.restored);
}

} // namespace linetest
