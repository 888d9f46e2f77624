// The tool's JSON strings and numbers.
#include "cli/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(JsonTest, StringsAreEscapedAndKeptValid) {
    const struct {
        std::string text;
        const char* json;
    } cases[] = {
        {"plain", "\"plain\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"tab\tline\n", "\"tab\\tline\\n\""},
        {std::string("nul\0bell\a", 9), "\"nul\\u0000bell\\u0007\""},
        {"\x7f", "\"\\u007f\""},
        {"\xc5\xa1\xe2\x82\xac\xf0\x9f\x98\x80", "\"\xc5\xa1\xe2\x82\xac\xf0\x9f\x98\x80\""},
        // Bytes that are not UTF-8: a lone continuation, a cut sequence, an overlong form and
        // a surrogate.
        {"a\x80z", "\"a\\ufffdz\""},
        {"\xe2\x82", "\"\\ufffd\\ufffd\""},
        {"\xc0\xaf", "\"\\ufffd\\ufffd\""},
        {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
        {"\xf4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JsonString(c.text), c.json) << c.text;
}

TEST(JsonTest, NumbersReadBackExactlyAndNonFiniteOnesAreNull) {
    const struct {
        double value;
        const char* json;
    } cases[] = {
        {160.0, "160"},
        {0.1, "0.1"},
        {4.344982, "4.344982"},
        {-2.5, "-2.5"},
        {1e-7, "1e-07"},
        {1e21, "1e+21"},
        {std::numeric_limits<double>::infinity(), "null"},
        {std::nan(""), "null"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JsonNumber(c.value), c.json) << c.value;
}

TEST(JsonTest, ObjectKeepsTheOrderOfItsMembers) {
    JsonObject json;
    EXPECT_EQ(json.Text(), "{}");
    json.AddString("label", "3276 bytes");
    json.AddNumber("rmse", 5.5);
    json.AddNumberText("ratio", "106.666666666667");
    json.AddNull("decoded");
    EXPECT_EQ(json.Text(),
              "{\"label\": \"3276 bytes\", \"rmse\": 5.5, \"ratio\": 106.666666666667, "
              "\"decoded\": null}");
}

} // namespace
