// Error maps and their colours.
#include "image/ErrorMap.h"

#include "image/Difference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// Builds a one-row picture whose Pixels hold the bytes R, G, B of each pixel in turn, so the index
// steps three for every pixel.
RgbPicture Row(std::initializer_list<Rgb8> pixels) {
    RgbPicture picture;
    picture.Resize(int32_t(pixels.size()), 1);
    size_t i = 0;
    for (const Rgb8& p : pixels)
        for (const uint8_t c : p)
            picture.Pixels[i++] = c;
    return picture;
}

} // namespace

TEST(AbsoluteErrors, AreTheDistanceOnThePlaneChosen) {
    const RgbPicture a = Row({{10, 20, 30}, {200, 100, 0}, {0, 0, 0}});
    const RgbPicture b = Row({{30, 20, 30}, {190, 104, 0}, {255, 255, 255}});
    struct Case {
        ErrorPlane plane;
        std::vector<uint8_t> errors;
    };
    const auto y = [](const Rgb8& p) { return PixelYUV(p[0], p[1], p[2])[0]; };
    // Each error is the absolute difference on the chosen plane, taken pixel by pixel. For R that
    // is 30 - 10 = 20 and 200 - 190 = 10. Black against white gives 255 on R, G and B, and on Y it
    // gives Y of white.
    const Case cases[] = {
        {ErrorPlane::R, {20, 10, 255}},
        {ErrorPlane::G, {0, 4, 255}},
        {ErrorPlane::B, {0, 0, 255}},
        // Y of (10, 20, 30) is 18, of (30, 20, 30) 24.
        {ErrorPlane::Y,
         {6, uint8_t(std::abs(y({190, 104, 0}) - y({200, 100, 0}))), uint8_t(y({255, 255, 255}))}},
    };
    for (const Case& c : cases) {
        const ErrorMap map = AbsoluteErrors(a, b, c.plane);
        EXPECT_EQ(map.Width, 3);
        EXPECT_EQ(map.Height, 1);
        EXPECT_EQ(map.Errors, c.errors) << int(c.plane);
        // Max must be the largest error in the map, since ErrorColours scales every error by it.
        EXPECT_EQ(map.Max, *std::max_element(c.errors.begin(), c.errors.end()));
    }
    // Both ways round give the same map.
    EXPECT_EQ(AbsoluteErrors(b, a, ErrorPlane::Y).Errors,
              AbsoluteErrors(a, b, ErrorPlane::Y).Errors);
    // Pictures of different sizes (three pixels against one) give an empty error list, not a
    // partial map.
    EXPECT_TRUE(AbsoluteErrors(a, Row({{0, 0, 0}}), ErrorPlane::Y).Errors.empty());
}

// The table must have 256 entries, one for each level that ErrorLevel can return; both ends and
// the middle are pinned to exact colours.
TEST(ViridisTable, RunsFromDarkPurpleThroughTealToYellow) {
    const std::array<Rgb8, 256>& table = ViridisTable();
    EXPECT_EQ(table[0], (Rgb8{68, 1, 84}));
    EXPECT_EQ(table[128], (Rgb8{33, 145, 140}));
    EXPECT_EQ(table[255], (Rgb8{253, 231, 37}));
    // Its lightness rises all the way: green never falls.
    for (size_t i = 1; i < table.size(); ++i)
        EXPECT_GE(table[i][1], table[i - 1][1]) << i;
}

TEST(ErrorColours, StretchTheLargestErrorToTheLastColour) {
    struct Case {
        uint8_t error, max, level;
    };
    // A level is the error times 255 over max, rounded to the nearest, with halves going up. So
    // 1/2 gives 127.5, which becomes 128, and 1/3 gives 85. A max of 0 gives level 0 instead of
    // dividing by zero.
    const Case cases[] = {{0, 0, 0}, {0, 9, 0}, {9, 9, 255}, {1, 2, 128}, {1, 3, 85}, {3, 255, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(ErrorLevel(c.error, c.max), c.level) << int(c.error) << '/' << int(c.max);

    ErrorMap map;
    map.Width = 2;
    map.Height = 2;
    map.Errors = {0, 2, 4, 1};
    map.Max = 4;
    // Each error goes through ErrorLevel with the map's Max and then through the table. With Max
    // 4, 2 gives 127.5, rounded to 128, and 1 gives 63.75, rounded to 64. There are three bytes
    // per error, so the 2 by 2 map yields 12 bytes.
    const RgbPicture colours = ErrorColours(map);
    ASSERT_EQ(colours.Pixels.size(), size_t(12));
    const uint8_t levels[] = {0, 128, 255, 64};
    for (size_t i = 0; i < 4; ++i)
        for (size_t c = 0; c < 3; ++c)
            EXPECT_EQ(colours.Pixels[3 * i + c], ViridisTable()[levels[i]][c]) << i;
}
