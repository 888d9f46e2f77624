// JSON text for the command-line tool's --json output, written by hand: one object per run.
#pragma once

#include <string>
#include <string_view>

// A JSON object built key by key, in the order the keys are added.
class JsonObject {
  public:
    // A string member; bytes that are not UTF-8 become U+FFFD, so the text stays valid JSON.
    void AddString(std::string_view key, std::string_view value);
    // A number in the shortest form that reads back as the same double; null when not finite.
    void AddNumber(std::string_view key, double value);
    // A number already written as JSON number text.
    void AddNumberText(std::string_view key, std::string_view text);
    void AddNull(std::string_view key);
    // The object on one line.
    std::string Text() const { return "{" + members_ + "}"; }

  private:
    void AddKey(std::string_view key);
    std::string members_;
};

// The text as a quoted JSON string.
std::string JsonString(std::string_view text);
// The shortest decimal form that reads back as the same double, or null when not finite.
std::string JsonNumber(double value);
