/*
 * Turns dump bytes of mixed encoding into UTF-8 for display. displayText hands the work to
 * appendDisplayText, which walks the input once: utf8SequenceLength measures each sequence, runs
 * of well-formed ones are appended together, and a byte where it returns 0 goes alone through
 * windows1252Character before the walk resumes at the next byte. The one thing shared between
 * calls is a lookup table, built on first use and then just read.
 */
#include "engine/render/display_text.h"

namespace tarnwick {

namespace {

bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// 0x80 to 0x9F, the only stretch where Windows-1252 differs from Latin-1.
constexpr std::string_view kLow1252[32] = {
    "\u20AC",   "\xC2\x81", "\u201A", "\u0192", "\u201E", "\u2026",   "\u2020", "\u2021",
    "\u02C6",   "\u2030",   "\u0160", "\u2039", "\u0152", "\xC2\x8D", "\u017D", "\xC2\x8F",
    "\xC2\x90", "\u2018",   "\u2019", "\u201C", "\u201D", "\u2022",   "\u2013", "\u2014",
    "\u02DC",   "\u2122",   "\u0161", "\u203A", "\u0153", "\xC2\x9D", "\u017E", "\u0178",
};

}  // namespace

// `at` must be less than bytes.size(), since the lead byte is read before any length check; later
// bytes are read after `left` has shown that they exist.
std::size_t utf8SequenceLength(std::string_view bytes, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[at + k]); };
    const std::size_t left = bytes.size() - at;
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    // 0xC0 and 0xC1 are no leads here: with one continuation byte they could encode nothing above
    // 0x7F, which a single byte covers.
    if (lead >= 0xC2 && lead <= 0xDF) return left >= 2 && isContinuation(byte(1)) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (left < 3 || !isContinuation(byte(1)) || !isContinuation(byte(2))) return 0;
        if (lead == 0xE0 && byte(1) < 0xA0) return 0;  // overlong
        if (lead == 0xED && byte(1) > 0x9F) return 0;  // surrogate
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (left < 4 || !isContinuation(byte(1)) || !isContinuation(byte(2)) || !isContinuation(byte(3))) return 0;
        if (lead == 0xF0 && byte(1) < 0x90) return 0;  // overlong
        if (lead == 0xF4 && byte(1) > 0x8F) return 0;  // above U+10FFFF
        return 4;
    }
    return 0;
}

std::string_view windows1252Character(unsigned char c) {
    // One entry per byte, built once: ASCII stands for itself, 0xA0 up is Latin-1 (code point =
    // byte), 0x80 to 0x9F come from the table above.
    struct Entry {
        char bytes[3];
        unsigned char size;
    };
    static const auto table = [] {
        struct Table {
            Entry entries[256];
        } t{};
        for (int b = 0; b < 256; ++b) {
            Entry& e = t.entries[b];
            if (b < 0x80) {
                e.bytes[0] = static_cast<char>(b);
                e.size = 1;
            } else if (b < 0xA0) {
                const std::string_view u = kLow1252[b - 0x80];
                for (std::size_t k = 0; k < u.size(); ++k) e.bytes[k] = u[k];
                e.size = static_cast<unsigned char>(u.size());
            } else {
                // For 0xE9 this gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9, the UTF-8 of
                // U+00E9.
                e.bytes[0] = static_cast<char>(0xC0 | (b >> 6));
                e.bytes[1] = static_cast<char>(0x80 | (b & 0x3F));
                e.size = 2;
            }
        }
        return t;
    }();
    // The returned view points into the static table, so it stays valid after the call.
    const Entry& e = table.entries[c];
    return {e.bytes, e.size};
}

void appendDisplayText(std::string& out, std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Runs of well-formed text are copied in one piece.
        const std::size_t start = i;
        std::size_t length = 0;
        while (i < bytes.size() && (length = utf8SequenceLength(bytes, i)) != 0) i += length;
        out.append(bytes.substr(start, i - start));
        // One byte is consumed, so a good sequence right after a bad byte is still found: 0xE9
        // then "a" gives the two bytes of U+00E9, then "a".
        if (i < bytes.size()) out.append(windows1252Character(static_cast<unsigned char>(bytes[i++])));
    }
}

std::string displayText(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    appendDisplayText(out, bytes);
    return out;
}

}  // namespace tarnwick
