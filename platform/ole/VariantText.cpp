/*
 * Converts numbers, booleans, currency amounts and dates between values and text, keeping no state
 * between calls. The parsers trim the UTF-16 text and must then use up the rest, so stray
 * characters give an empty optional and not a partial value. parseBool falls back on parseNumber,
 * and parseDate hands what follows the date to parseTime. Both date directions share one day
 * count, through civilFromDays and daysFromCivil.
 */
#include "platform/ole/VariantText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace ole::detail {
namespace {

bool isBlank(char16_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::u16string_view trim(std::u16string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

char16_t lower(char16_t c) { return (c >= 'A' && c <= 'Z') ? static_cast<char16_t>(c + 32) : c; }

bool equalsNoCase(std::u16string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(static_cast<char16_t>(b[i]))) return false;
    return true;
}

std::optional<ParsedNumber> parseRadix(std::u16string_view digits, unsigned radix) {
    if (digits.empty()) return std::nullopt;
    std::uint64_t v = 0;
    bool overflow = false;
    for (char16_t c : digits) {
        unsigned d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (lower(c) >= 'a' && lower(c) <= 'f') d = lower(c) - 'a' + 10;
        else return std::nullopt;
        if (d >= radix) return std::nullopt;
        // Tested before the multiplication, because unsigned arithmetic wraps silently. The loop
        // goes on after an overflow, so a bad digit further along still makes the text no number
        // at all.
        if (v > (UINT64_MAX - d) / radix) overflow = true;
        v = v * radix + d;
    }
    if (overflow) return ParsedNumber{false, false, 0, HUGE_VALL, true};
    return ParsedNumber{true, false, v, static_cast<long double>(v), true};
}

}  // namespace

std::optional<ParsedNumber> parseNumber(std::u16string_view text) {
    std::u16string_view s = trim(text);
    if (s.size() >= 2 && s[0] == '&') {
        if (lower(s[1]) == 'h') return parseRadix(s.substr(2), 16);
        if (lower(s[1]) == 'o') return parseRadix(s.substr(2), 8);
        return std::nullopt;
    }
    // Copy into a plain ASCII form that from_chars reads (no sign, E exponent).
    std::string ascii;
    bool negative = false, integral = true;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    int digits = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++digits) ascii += static_cast<char>(s[i]);
    if (i < s.size() && s[i] == '.') {
        integral = false;
        ascii += '.';
        for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++digits) ascii += static_cast<char>(s[i]);
    }
    if (digits == 0) return std::nullopt;
    if (i < s.size() && (lower(s[i]) == 'e' || lower(s[i]) == 'd')) {
        integral = false;
        ascii += 'e';
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ascii += static_cast<char>(s[i++]);
        const std::size_t start = i;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) ascii += static_cast<char>(s[i]);
        if (i == start) return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;

    ParsedNumber n{integral, negative, 0, 0.0L};
    if (integral) {
        for (char c : ascii) {
            const unsigned d = c - '0';
            // 18446744073709551615 still fits; 18446744073709551616 fails this test at its last
            // digit and goes on as a floating value only. magnitude then holds a partial result
            // that must not be read.
            if (n.magnitude > (UINT64_MAX - d) / 10) {
                n.integral = false;
                break;
            }
            n.magnitude = n.magnitude * 10 + d;
        }
    }
    const auto r = std::from_chars(ascii.data(), ascii.data() + ascii.size(), n.value);
    if (r.ec == std::errc::result_out_of_range) {
        // Too large is an overflow later on; too small is zero.
        const bool tiny = ascii.find("e-") != std::string::npos;
        n.value = tiny ? 0.0L : HUGE_VALL;
    } else if (r.ec != std::errc() || r.ptr != ascii.data() + ascii.size()) {
        return std::nullopt;
    }
    if (negative) n.value = -n.value;
    return n;
}

std::optional<bool> parseBool(std::u16string_view text) {
    const std::u16string_view s = trim(text);
    if (equalsNoCase(s, "true")) return true;
    if (equalsNoCase(s, "false")) return false;
    if (auto n = parseNumber(s)) return n->value != 0;
    return std::nullopt;
}

std::string formatFloat(double v, int digits) {
    // These cases leave early because printf's text for NaN and infinity has no exponent to split
    // at below, and because negative zero must come out as "0".
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
    if (v == 0) return "0";
    // Round to the significant digits first, then choose the layout.
    char buf[64];
    // One digit stands before the point, hence digits - 1 after it. Rounding can raise the
    // exponent: 9.9999999 with 7 digits prints as 1.000000e+01 and ends as "10".
    std::snprintf(buf, sizeof buf, "%.*e", digits - 1, v);
    std::string text = buf;
    const std::size_t e = text.find('e');
    const int exponent = std::atoi(text.c_str() + e + 1);
    std::string mantissa = text.substr(0, e);
    const bool negative = mantissa[0] == '-';
    if (negative) mantissa.erase(0, 1);
    mantissa.erase(1, 1);  // the point after the first digit
    while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();

    std::string out = negative ? "-" : "";
    // The E layout is for integer parts longer than the digits kept and for more than five zeros
    // after the point. With 15 digits, 1E+14 is written out in full and 1E+15 is not; 0.000001
    // stays plain and 0.0000001 becomes "1E-07".
    if (exponent >= digits || exponent < -6) {
        out += mantissa.substr(0, 1);
        if (mantissa.size() > 1) out += "." + mantissa.substr(1);
        std::snprintf(buf, sizeof buf, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        out += buf;
    } else if (exponent < 0) {
        out += "0." + std::string(-exponent - 1, '0') + mantissa;
    } else {
        // 1234.5 has mantissa "12345" and exponent 3, so four digits go before the point; 1200 has
        // mantissa "12" and gets its two zeros back.
        const std::size_t intDigits = static_cast<std::size_t>(exponent) + 1;
        if (mantissa.size() <= intDigits) {
            out += mantissa + std::string(intDigits - mantissa.size(), '0');
        } else {
            out += mantissa.substr(0, intDigits) + "." + mantissa.substr(intDigits);
        }
    }
    return out;
}

std::string formatCurrency(std::int64_t scaled) {
    const bool negative = scaled < 0;
    // Work on the magnitude as unsigned: the most negative value has no positive twin.
    const std::uint64_t m = negative ? 0 - static_cast<std::uint64_t>(scaled) : static_cast<std::uint64_t>(scaled);
    std::string out = (negative ? "-" : "") + std::to_string(m / 10000);
    std::uint64_t frac = m % 10000;
    if (frac) {
        char buf[8];
        // Padding keeps the digits in their places: 10500 leaves 500, printed as "0500" and cut to
        // "05", which gives "1.05".
        std::snprintf(buf, sizeof buf, "%04u", static_cast<unsigned>(frac));
        std::string f = buf;
        while (f.back() == '0') f.pop_back();
        out += "." + f;
    }
    return out;
}

namespace {

// Days since 1899-12-30 <-> civil date (proleptic Gregorian, H. Hinnant's
// algorithms, which count from 1970-01-01).
constexpr long kUnixToOle = 25569;

// Counts in years that begin on 1 March, so a leap day comes last and one formula gives the
// months. Day 25569 makes z 719468, era 4, doe 135080, yoe 369, doy 306 and mp 10, which is
// 1970-01-01.
void civilFromDays(long oleDays, int& y, int& m, int& d) {
    const long z = oleDays - kUnixToOle + 719468;
    // An era is 400 years, or 146097 days. The subtraction makes the division round down for
    // negative z, which keeps doe between 0 and 146096.
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// The inverse of civilFromDays. It does not check its arguments, so validCivil must come first.
// 1970-01-01 counts as year 1969 here, with doy 306, and returns 25569.
long daysFromCivil(int y, int m, int d) {
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + kUnixToOle;
}

bool validCivil(int y, int m, int d) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked before it indexes kDays. Years below 100 are refused, so a two-digit
    // year is an error and not a guess.
    if (y < 100 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= kDays[m - 1] + (m == 2 && leap);
}

}  // namespace

std::string formatDate(DATE value) {
    // The integer part is the day and the size of the fraction is the time, also for negative
    // values: -1.25 is 12/29/1899 6:00:00 AM.
    double whole = std::trunc(value);
    long seconds = std::lround(std::fabs(value - whole) * 86400.0);
    if (seconds >= 86400) {
        seconds = 0;
        whole += value < 0 ? -1 : 1;
    }
    char buf[64];
    std::string out;
    if (whole != 0) {
        int y, m, d;
        civilFromDays(static_cast<long>(whole), y, m, d);
        std::snprintf(buf, sizeof buf, "%d/%d/%d", m, d, y);
        out = buf;
    }
    // Midnight is left out after a date, but without a date it must be written: 0 gives "12:00:00
    // AM".
    if (seconds != 0 || whole == 0) {
        const long h = seconds / 3600;
        std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld %s", h % 12 == 0 ? 12 : h % 12, seconds / 60 % 60,
                      seconds % 60, h < 12 ? "AM" : "PM");
        if (!out.empty()) out += ' ';
        out += buf;
    }
    return out;
}

namespace {

// Reads a run of decimal digits; false when there is none.
bool readInt(std::u16string_view s, std::size_t& i, int& value, int maxDigits = 4) {
    const std::size_t start = i;
    value = 0;
    // The cap keeps value far from overflowing an int. Digits beyond it stay unread and are left
    // for the caller's next check.
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < static_cast<std::size_t>(maxDigits))
        value = value * 10 + (s[i++] - '0');
    return i > start;
}

void skipBlanks(std::u16string_view s, std::size_t& i) {
    while (i < s.size() && isBlank(s[i])) ++i;
}

// "h:mm[:ss][ AM|PM]" from i to the end; seconds of the day.
std::optional<long> parseTime(std::u16string_view s, std::size_t i) {
    int h, m, sec = 0;
    if (!readInt(s, i, h, 2) || i >= s.size() || s[i++] != ':' || !readInt(s, i, m, 2)) return std::nullopt;
    if (i < s.size() && s[i] == ':') {
        ++i;
        if (!readInt(s, i, sec, 2)) return std::nullopt;
    }
    skipBlanks(s, i);
    if (i < s.size()) {
        const std::u16string_view suffix = s.substr(i);
        const bool am = equalsNoCase(suffix, "am"), pm = equalsNoCase(suffix, "pm");
        if ((!am && !pm) || h < 1 || h > 12) return std::nullopt;
        // 12 AM becomes hour 0 and 12 PM hour 12, since 12 % 12 is 0 before the half day is added.
        h = h % 12 + (pm ? 12 : 0);
    }
    if (h > 23 || m > 59 || sec > 59) return std::nullopt;
    return h * 3600L + m * 60L + sec;
}

}  // namespace

std::optional<DATE> parseDate(std::u16string_view text) {
    const std::u16string_view s = trim(text);
    std::size_t i = 0;
    int a, b, c;
    if (!readInt(s, i, a)) return std::nullopt;
    long days = 0;
    if (i < s.size() && (s[i] == '/' || s[i] == '-')) {
        const char16_t sep = s[i++];
        if (!readInt(s, i, b, 2) || i >= s.size() || s[i++] != sep || !readInt(s, i, c)) return std::nullopt;
        // The separator sets the order: "3/4/2001" is month, day, year, and "2001-3-4" is year,
        // month, day.
        const int y = sep == '-' ? a : c, m = sep == '-' ? b : a, d = sep == '-' ? c : b;
        if (!validCivil(y, m, d)) return std::nullopt;
        days = daysFromCivil(y, m, d);
        skipBlanks(s, i);
        if (i == s.size()) return static_cast<DATE>(days);
        if (s[i] == 'T') ++i;
    } else {
        // The number already read was the hour, so parseTime starts again from the beginning.
        i = 0;  // a time alone
    }
    const auto seconds = parseTime(s, i);
    if (!seconds) return std::nullopt;
    // At 6:00 AM frac is 0.25, so 12/29/1899, which is day -1, becomes -1.25. Adding would give
    // -0.75, which formatDate takes for day zero.
    const double frac = *seconds / 86400.0;
    // Before 1899-12-30 the time still counts forwards from midnight.
    return days < 0 ? days - frac : days + frac;
}

}  // namespace ole::detail
