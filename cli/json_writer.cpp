/*
 * Writes a flat JSON object straight into the caller's string, with no tree in between. The
 * constructor opens the brace, each field method goes through key() for the comma and the name and
 * then appends its value, and close() ends the object. Text values pass through appendJsonString,
 * which makes arbitrary bytes valid; key names are not escaped.
 */
#include "cli/json_writer.h"

#include <charconv>

#include "engine/render/display_text.h"

namespace tarnwick {

namespace {

void appendByteEscape(std::string& out, unsigned char c) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\u00";
    out += kHex[c >> 4];
    out += kHex[c & 0x0F];
}

}  // namespace

void appendJsonString(std::string& out, std::string_view bytes) {
    out += '"';
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Where char is signed, a byte from 0x80 up would be negative and pass the ASCII test
        // below without this cast.
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            if (c == '"' || c == '\\') {
                out += '\\';
                out += static_cast<char>(c);
            } else if (c < 0x20 || c == 0x7F) {
                appendByteEscape(out, c);
            } else {
                out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        // A length of 0 means no well-formed sequence starts here. Just one byte is then consumed,
        // so a valid character right after a stray byte is still recognised.
        const std::size_t length = utf8SequenceLength(bytes, i);
        if (length == 0) {
            out.append(windows1252Character(c));
            ++i;
        } else {
            out.append(bytes.substr(i, length));
            i += length;
        }
    }
    out += '"';
}

JsonObjectWriter::JsonObjectWriter(std::string& out) : out_(out) {
    out_ += '{';
}

void JsonObjectWriter::key(std::string_view name) {
    if (!first_) out_ += ',';
    first_ = false;
    out_ += '"';
    out_ += name;
    out_ += "\":";
}

JsonObjectWriter& JsonObjectWriter::text(std::string_view name, std::string_view value) {
    key(name);
    appendJsonString(out_, value);
    return *this;
}

JsonObjectWriter& JsonObjectWriter::number(std::string_view name, std::int64_t value) {
    key(name);
    out_ += std::to_string(value);
    return *this;
}

JsonObjectWriter& JsonObjectWriter::boolean(std::string_view name, bool value) {
    key(name);
    out_ += value ? "true" : "false";
    return *this;
}

JsonObjectWriter& JsonObjectWriter::number(std::string_view name, std::optional<std::int64_t> value) {
    if (value) return number(name, *value);
    key(name);
    out_ += "null";
    return *this;
}

JsonObjectWriter& JsonObjectWriter::decimal(std::string_view name, std::optional<double> value) {
    key(name);
    if (!value) {
        out_ += "null";
        return *this;
    }
    // The shortest form that reads back as the same double takes far fewer than 64 characters, so
    // the result of to_chars is not checked.
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, *value);
    out_.append(buffer, end.ptr);
    return *this;
}

JsonObjectWriter& JsonObjectWriter::keyValue(std::string_view name, const KeyValue& value) {
    // Whole values skip the double, which cannot hold every integer above 2^53 exactly.
    if (value.isWhole()) return number(name, value.wholeValue());
    return decimal(name, value.present() ? std::optional<double>(value.approximate()) : std::nullopt);
}

void JsonObjectWriter::close() {
    out_ += '}';
}

}  // namespace tarnwick
