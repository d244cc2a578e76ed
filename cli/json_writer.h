#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/records/key_value.h"

namespace tarnwick {

// Appends `bytes` as a JSON string literal, quotes included, reading them as the window shows them
// (displayText): well-formed UTF-8 is copied, every other byte becomes its Windows-1252 character;
// '"' and '\' are backslash-escaped and every ASCII control byte (0x00-0x1F, 0x7F) becomes \u00XX
// of its value (lower-case hex). The result is valid JSON for any input.
void appendJsonString(std::string& out, std::string_view bytes);

// Builds one flat JSON object into `out`: {"key":value,...}. Keys are written as given (plain ASCII).
class JsonObjectWriter {
public:
    explicit JsonObjectWriter(std::string& out);
    JsonObjectWriter& text(std::string_view key, std::string_view value);
    JsonObjectWriter& number(std::string_view key, std::int64_t value);
    JsonObjectWriter& boolean(std::string_view key, bool value);
    // The number, or null when there is none. A decimal in its shortest exact form.
    JsonObjectWriter& number(std::string_view key, std::optional<std::int64_t> value);
    JsonObjectWriter& decimal(std::string_view key, std::optional<double> value);
    // A whole value as its digits, a decimal as decimal() writes it, null for none.
    JsonObjectWriter& keyValue(std::string_view key, const KeyValue& value);
    // Writes the closing brace; no field may follow.
    void close();

private:
    void key(std::string_view name);

    std::string& out_;
    bool first_ = true;
};

}  // namespace tarnwick
