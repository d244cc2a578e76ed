#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwick {

// Appends `bytes` as a JSON string literal, quotes included. Well-formed UTF-8 (no overlong forms,
// no surrogates, nothing above U+10FFFF) is copied as it is; '"' and '\' are backslash-escaped; every
// control byte (0x00-0x1F, 0x7F) and every byte that is not part of well-formed UTF-8 becomes
// \u00XX of its own value (lower-case hex). The result is valid JSON for any input.
void appendJsonString(std::string& out, std::string_view bytes);

// Builds one flat JSON object into `out`: {"key":value,...}. Keys are written as given (plain ASCII).
class JsonObjectWriter {
public:
    explicit JsonObjectWriter(std::string& out);
    JsonObjectWriter& text(std::string_view key, std::string_view value);
    JsonObjectWriter& number(std::string_view key, std::int64_t value);
    JsonObjectWriter& boolean(std::string_view key, bool value);
    // Writes the closing brace; no field may follow.
    void close();

private:
    void key(std::string_view name);

    std::string& out_;
    bool first_ = true;
};

}  // namespace tarnwick
