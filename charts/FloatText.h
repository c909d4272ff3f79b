// Numbers written in the system's regional format, as the Chart object reads
// its data values.
#pragma once

#include <string_view>

namespace charts {

// The item as a number: blanks, an optional sign, decimal digits with an
// optional decimal point ("." here) and an optional exponent (e or E, an
// optional sign and digits), blanks. Anything else, or a number too large
// for the extended range, fails with "'<item>' is not a valid floating
// point value".
long double readFloat(std::string_view item);

}  // namespace charts
