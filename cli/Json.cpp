// JSON strings and numbers.
#include "cli/Json.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace {

// Length of the well-formed UTF-8 sequence at the start of `s`, or 0 when it is not one
// (overlong forms, surrogates and code points above U+10FFFF included).
size_t Utf8Length(std::string_view s) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
    const uint8_t b0 = byte(0);
    size_t n;
    uint32_t lowest;
    // One byte below 0x80 is ASCII and stands alone; a continuation byte or 0xF8 and above falls
    // through to 0.
    if (b0 < 0x80) return 1;
    if ((b0 & 0xE0) == 0xC0) {
        n = 2;
        lowest = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 3;
        lowest = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 4;
        lowest = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text is rejected, so each of its bytes is then
    // treated alone.
    if (s.size() < n) return 0;
    // 0x7F >> n keeps the payload bits of the lead byte: 0x1F for n = 2, 0x0F for 3, 0x07 for 4.
    uint32_t code = b0 & (0x7F >> n);
    for (size_t i = 1; i < n; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(i) & 0x3F);
    }
    // An overlong form decodes below its length's least code point: C0 80 gives 0, under 0x80, and
    // is refused.
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return n;
}

} // namespace

std::string JsonString(std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    while (!text.empty()) {
        const char c = text.front();
        const size_t n = Utf8Length(text);
        // Each bad byte becomes one U+FFFD, and only that byte is dropped, so the next byte is
        // tried as the start of a sequence.
        if (n == 0) {
            out += "\\ufffd";
            text.remove_prefix(1);
            continue;
        }
        if (n > 1) {
            // Multibyte characters are copied as they are, since JSON strings may hold raw UTF-8.
            out += text.substr(0, n);
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F) {
            out += "\\u00";
            out += kHex[static_cast<uint8_t>(c) >> 4];
            out += kHex[c & 0xF];
        } else {
            out += c;
        }
        text.remove_prefix(n);
    }
    return out + "\"";
}

std::string JsonNumber(double value) {
    // NaN and the infinities have no JSON number form.
    if (!std::isfinite(value)) return "null";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

void JsonObject::AddKey(std::string_view key) {
    // The comma goes before every key but the first, so Text() needs no trimming.
    if (!members_.empty()) members_ += ", ";
    members_ += JsonString(key) + ": ";
}

void JsonObject::AddString(std::string_view key, std::string_view value) {
    AddKey(key);
    members_ += JsonString(value);
}

void JsonObject::AddNumber(std::string_view key, double value) {
    AddKey(key);
    members_ += JsonNumber(value);
}

void JsonObject::AddNumberText(std::string_view key, std::string_view text) {
    AddKey(key);
    // Copied unchecked: the caller must pass valid JSON number text.
    members_ += text;
}

void JsonObject::AddNull(std::string_view key) {
    AddKey(key);
    members_ += "null";
}
