// Numbers as people type them and as the program writes them.
#include "shell/Text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace {

// Either separator is taken whatever the user's is, blanks may surround the number, and an
// exponent is allowed; mixed separators, a second point, digit grouping, hex, inf and nan are all
// rejected.
TEST(TextTest, DecimalsAcceptTheUsersSeparatorAPointOrAComma) {
    struct Case {
        const char* text;
        char user;
        // An empty value means the text must be rejected.
        std::optional<double> value;
    };
    const Case cases[] = {
        {"0,1", ',', 0.1},   {"0,1", '.', 0.1},   {"0.1", ',', 0.1},  {" 2.5 ", '.', 2.5},
        {"-3", '.', -3.0},   {"1e-2", '.', 0.01}, {".5", '.', 0.5},   {"5.", '.', 5.0},
        {"+1,5E1", ',', 15}, {"abc", '.', {}},    {"", '.', {}},      {"1.2.3", '.', {}},
        {"1,2.3", ',', {}},  {"inf", '.', {}},    {"nan", '.', {}},   {"1e", '.', {}},
        {"0x10", '.', {}},   {".", '.', {}},      {"1 000", '.', {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseDecimal(c.text, c.user), c.value) << c.text;
}

// Blanks may lead but not trail, and the range is exactly that of int32_t: 2147483648 fails while
// -2147483648 parses.
TEST(TextTest, IntegersAreBlanksSignAndDigits) {
    struct Case {
        const char* text;
        std::optional<int32_t> value;
    };
    const Case cases[] = {
        {"2000", 2000},      {"  -7", -7},
        {"+3", 3},           {"0", 0},
        {"12 ", {}},         {"1.0", {}},
        {"abc", {}},         {"", {}},
        {"-", {}},           {"2147483647", 2147483647},
        {"2147483648", {}},  {"-2147483648", INT32_MIN},
        {"99999999999", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseInteger(c.text), c.value) << c.text;
}

// FormatGeneral keeps 15 significant digits, as %.15g would, so 106.666... becomes
// 106,666666666667 with the user's comma; Fixed never switches to an exponent.
TEST(TextTest, FormatsAsTheCLocaleDoes) {
    EXPECT_EQ(FormatGeneral(160.0, '.'), "160");
    EXPECT_EQ(FormatGeneral(106.66666666666666, ','), "106,666666666667");
    EXPECT_EQ(FormatGeneral(53.33333333333333, '.'), "53.3333333333333");
    EXPECT_EQ(FormatGeneral(0.0, '.'), "0");
    EXPECT_EQ(Fixed(0.06103515625, 4), "0.0610");
    EXPECT_EQ(Fixed(1e10, 2), "10000000000.00");
}

// Every digit, however many: the largest doubles have 309 before the point.
TEST(TextTest, FixedWritesAnyDoubleWhole) {
    const struct {
        double value;
        // A negative count writes no point at all: 2.5 comes out as "2".
        int decimals;
        // A prefix of the expected text; size is its full length, e.g. 309 digits, a point and 100
        // decimals for 1e308.
        const char* starts;
        size_t size;
    } cases[] = {
        {1e70, 4, "10000000000000000725314363815292351261583744096465219555182101554790400.0000",
         76},
        {1e308, 100, "100000000000000001097906362944045541740", 309 + 1 + 100},
        {-1.7976931348623157e308, 400, "-179769313486231570814527423731704356798", 311 + 400},
        {0.1, 60, "0.100000000000000005551115123125782702118158340454101562500000", 62},
        {2.5, -3, "2", 1},
        {std::numeric_limits<double>::infinity(), 2, "inf", 3},
        {-std::numeric_limits<double>::infinity(), 2, "-inf", 4},
        {std::numeric_limits<double>::quiet_NaN(), 2, "nan", 3},
    };
    for (const auto& c : cases) {
        const std::string text = Fixed(c.value, c.decimals);
        EXPECT_EQ(text.size(), c.size) << text;
        // rfind from position 0 succeeds only when starts is a prefix of text.
        EXPECT_EQ(text.rfind(c.starts, 0), 0u) << text;
        // Rules out exponents and grouping: only a sign, digits, a point and the letters of inf
        // and nan may appear.
        EXPECT_EQ(text.find_first_not_of("-0123456789.infa"), std::string::npos) << text;
    }
}

} // namespace
