// Numbers as people type them and as the program writes them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A decimal number such as "0,1", "0.1", " 2.5e-1 ": blanks around it are allowed, and the
// decimal point may be the user's separator, "." or ",". Nothing for any other text.
std::optional<double> ParseDecimal(std::string_view text, char userDecimalPoint);
// Optional leading blanks, an optional sign and decimal digits, within 32 bits.
std::optional<int32_t> ParseInteger(std::string_view text);
// The general form with up to 15 significant digits ("106.666666666667", "160", "0").
std::string FormatGeneral(double value, char decimalPoint);
// The fixed form with that many decimals (none when negative), as "%.2f" writes it in the C
// locale, whatever the value: every digit of 1e308, "nan", "-inf".
std::string Fixed(double value, int decimals);
