#include "charts/FloatText.h"

#include <locale.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/ole/Error.h"

namespace charts {

namespace {

// The regional decimal separator of this platform, which is also the C one.
constexpr char kDecimalSeparator = '.';

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The digits at `pos`, advancing past them; how many there were.
std::size_t digits(std::string_view s, std::size_t& pos) {
    const std::size_t start = pos;
    while (pos < s.size() && isDigit(s[pos])) ++pos;
    return pos - start;
}

// Whether the text is one number of the accepted form; `number` gets it
// without the blanks around it.
bool wellFormed(std::string_view s, std::string& number) {
    std::size_t pos = 0;
    while (pos < s.size() && s[pos] == ' ') ++pos;
    const std::size_t start = pos;
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) ++pos;
    std::size_t mantissa = digits(s, pos);
    if (pos < s.size() && s[pos] == kDecimalSeparator) {
        ++pos;
        mantissa += digits(s, pos);
    }
    if (mantissa == 0) return false;
    if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E')) {
        ++pos;
        if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) ++pos;
        if (digits(s, pos) == 0) return false;
    }
    const std::size_t end = pos;
    while (pos < s.size() && s[pos] == ' ') ++pos;
    if (pos != s.size()) return false;
    number.assign(s.substr(start, end - start));
    return true;
}

// The conversion itself, independent of whatever locale the process has set.
long double parseInCLocale(const std::string& number, bool& tooLarge) {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    errno = 0;
    const long double value = c ? strtold_l(number.c_str(), nullptr, c) : std::strtold(number.c_str(), nullptr);
    // A value too small to hold is taken as the nearest one (zero or a
    // denormal); one too large has no value.
    tooLarge = errno == ERANGE && std::isinf(value);
    return value;
}

}  // namespace

long double readFloat(std::string_view item) {
    std::string number;
    bool tooLarge = false;
    long double value = 0;
    if (wellFormed(item, number)) value = parseInCLocale(number, tooLarge);
    if (number.empty() || tooLarge)
        throw ole::Error("'" + std::string(item) + "' is not a valid floating point value");
    return value;
}

}  // namespace charts
