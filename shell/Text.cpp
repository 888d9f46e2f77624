// Parsing and formatting of numbers, independent of the C locale.
#include "shell/Text.h"

#include <algorithm>
#include <charconv>

namespace {

// Only space and tab count as blanks. Any other whitespace, such as a newline, stays in the text
// and makes the parsers refuse it.
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view TrimLeft(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    return s;
}

// Compares with '0'..'9' directly, so no locale ever widens what counts as a digit.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// std::to_chars writes as printf does in the C locale, whatever locale the program runs in. The
// buffer grows until the text fits: the fixed form of a double may take over 300 digits.
std::string ToChars(double value, std::chars_format format, int precision) {
    // 64 characters hold the general and fixed forms of ordinary values. When to_chars reports the
    // buffer too small, the size doubles and the conversion runs again on the larger buffer.
    std::string text(64, '\0');
    for (;;) {
        const auto [end, error] =
            std::to_chars(text.data(), text.data() + text.size(), value, format, precision);
        if (error == std::errc()) {
            text.resize(size_t(end - text.data()));
            return text;
        }
        text.resize(text.size() * 2);
    }
}

} // namespace

// Trims both ends, then rebuilds the text in a plain form with '.' as the point and hands that to
// from_chars. For example, " 0,1 " becomes "0.1", and "-2,5E-1" becomes "-2.5e-1" and gives -0.25.
std::optional<double> ParseDecimal(std::string_view text, char userDecimalPoint) {
    text = TrimLeft(text);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    // Sign, digits with at most one decimal point (and at least one digit), optional exponent.
    std::string plain;
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) plain += text[i++];
    int digits = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (IsDigit(c)) {
            ++digits;
            plain += c;
        } else if (!point && (c == userDecimalPoint || c == '.' || c == ',')) {
            point = true;
            plain += '.';
        } else {
            break;
        }
    }
    if (digits == 0) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        plain += 'e';
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) plain += text[i++];
        const size_t start = i;
        while (i < text.size() && IsDigit(text[i]))
            plain += text[i++];
        // An exponent needs at least one digit, so "1e" and "1e+" are refused.
        if (i == start) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;
    // from_chars takes no leading plus, so a '+' kept in plain is skipped here.
    const char* begin = plain.data() + (plain[0] == '+' ? 1 : 0);
    double value = 0;
    const auto [end, error] = std::from_chars(begin, plain.data() + plain.size(), value);
    // A value beyond the range of double, such as "1e400", fails here with result_out_of_range.
    if (error != std::errc() || end != plain.data() + plain.size()) return std::nullopt;
    return value;
}

// Unlike ParseDecimal, blanks after the number are not trimmed, so "5 " is refused. At most ten
// digits pass, which int64_t holds without overflow. The range check then keeps "-2147483648" and
// refuses "2147483648".
std::optional<int32_t> ParseInteger(std::string_view text) {
    text = TrimLeft(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.size() > 10) return std::nullopt;
    int64_t value = 0;
    for (char c : text) {
        if (!IsDigit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (negative) value = -value;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return int32_t(value);
}

std::string FormatGeneral(double value, char decimalPoint) {
    std::string text = ToChars(value, std::chars_format::general, 15);
    // Fifteen significant digits may give the exponent form, such as "1e+20". Only its point is
    // replaced.
    for (char& c : text)
        if (c == '.') c = decimalPoint;
    return text;
}

std::string Fixed(double value, int decimals) {
    // Negative decimal counts are clamped to zero, so Fixed(2.5, -1) gives "2".
    return ToChars(value, std::chars_format::fixed, std::max(decimals, 0));
}
