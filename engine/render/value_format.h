#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// The decimal number that starts `field`: leading white space, sign, digits with an optional point
// and exponent; the rest ignored; no hex, inf or nan. Nothing when none starts it ("invalid stod
// argument") or it is out of a double's range ("stod argument out of range").
std::optional<double> leadingDecimal(std::string_view field, std::string* failure = nullptr);

// The decimal 64-bit integer that starts `field`: leading white space, sign, digits; the rest
// ignored. Nothing when none starts it ("invalid stoll argument") or it does not fit ("stoll
// argument out of range").
std::optional<std::int64_t> leadingInteger(std::string_view field, std::string* failure = nullptr);

// The size field as shown: bytes read as a decimal number (leading white space, sign, digits with an
// optional point and exponent; the rest ignored; no hex, inf or nan), scaled to KB, MB or GB,
// rounded half-even to one decimal and written like "%g" with the unit: "1.5MB". Nothing when no
// number starts the field ("invalid stod argument") or it is out of a double's range ("stod argument
// out of range"); `failure`, when given, then receives that text.
std::optional<std::string> convertSize(std::string_view field, std::string* failure = nullptr);

// The date field as shown: seconds since 1970-01-01 00:00 UTC read as a decimal 64-bit integer
// (leading white space, sign, digits; the rest ignored), as the local calendar date "YYYY-MM-DD".
// Nothing when no number starts the field ("invalid stoll argument"), it does not fit in 64 bits
// ("stoll argument out of range") or the local-time conversion cannot turn it into a date.
std::optional<std::string> convertDate(std::string_view field, std::string* failure = nullptr);

// The size and date as written into a result page: the converted text, or when the conversion fails
// the field's own text HTML-escaped with NUL bytes left out.
std::string sizeHtml(std::string_view field);
std::string dateHtml(std::string_view field);

// "yes" when the verified slot is exactly "1", otherwise "no".
std::string_view verifiedText(std::string_view slot);

}  // namespace tarnwick
