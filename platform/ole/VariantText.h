// Text forms of variant values (inside the runtime only): numbers, currency
// and dates written and read the way the conversions need them, with "." as
// the decimal separator and no thousands separator.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ole/Types.h"

namespace ole::detail {

struct ParsedNumber {
    bool integral;            // no fraction or exponent, and magnitude holds it exactly
    bool negative;
    std::uint64_t magnitude;  // when integral
    long double value;        // always (may be infinite when out of range)
    bool radix = false;       // written with &H or &O
};

// Blanks, an optional sign, digits with an optional "." and exponent (E or D),
// blanks; or "&H" with hex digits, "&O" with octal digits. Nothing else.
std::optional<ParsedNumber> parseNumber(std::u16string_view text);

// "True"/"False" (any case) or a number; empty when neither.
std::optional<bool> parseBool(std::u16string_view text);

// Significant digits as the platform writes them (15 for doubles, 7 for
// singles): "0.5", "-3", "1E+20", "1.5E-07".
std::string formatFloat(double v, int digits);
// Up to four decimals, trailing zeros dropped: "1.5", "-0.0001".
std::string formatCurrency(std::int64_t scaled);
// "M/D/YYYY h:mm:ss AM", leaving out a zero date or a zero time.
std::string formatDate(DATE d);
// "M/D/YYYY", "YYYY-MM-DD", each with an optional time, or a time alone.
std::optional<DATE> parseDate(std::u16string_view text);

}  // namespace ole::detail
