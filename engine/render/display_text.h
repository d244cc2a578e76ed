#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarnwick {

// Length of the well-formed UTF-8 sequence that starts at bytes[at] (1 for an ASCII byte), or 0
// when none starts there: overlong forms, surrogates, code points above U+10FFFF, stray
// continuation bytes and cut-off sequences are not well-formed.
std::size_t utf8SequenceLength(std::string_view bytes, std::size_t at);

// The UTF-8 of the character Windows-1252 gives byte `c` (an ASCII byte is itself). The five bytes that code
// page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the C1 control of the same value, as
// the system's own conversion and web browsers do.
std::string_view windows1252Character(unsigned char c);

// Appends dump bytes as readable UTF-8 text: well-formed UTF-8 sequences are copied as they are and
// every other byte becomes its Windows-1252 character, the code page older dumps were written in.
// ASCII is copied unchanged, so markup and escapes keep their meaning.
void appendDisplayText(std::string& out, std::string_view bytes);
std::string displayText(std::string_view bytes);

}  // namespace tarnwick
