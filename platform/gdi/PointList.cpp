/*
 * Turns coordinate text into points in two passes: the text is first cut into strings, then each
 * string is read as a number and neighbours are paired. Malformed input raises no error: an
 * unreadable item becomes 0 but keeps its place, so the pairs after it do not shift. ",5" gives
 * the point (0, 5).
 */
#include "platform/gdi/PointList.h"

#include <cstdint>

namespace gdi {

namespace {

bool isBlank(char c) {
    // Unsigned, so that bytes from 128 up do not turn negative where char is signed.
    const auto u = static_cast<unsigned char>(c);
    return u >= 1 && u <= 32;
}

// A quoted item: p is at the opening quote; stops after the closing quote, or
// at the end when the quote is never closed.
std::string quotedItem(std::string_view text, std::size_t& p) {
    std::string item;
    ++p;
    while (p < text.size()) {
        const char c = text[p++];
        if (c != '"') {
            item += c;
        } else if (p < text.size() && text[p] == '"') {
            item += '"';
            ++p;
        } else {
            break;
        }
    }
    return item;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::vector<std::string> splitPointItems(std::string_view text) {
    // Text ends at the first NUL, as a C string would.
    if (const auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
    std::vector<std::string> items;
    std::size_t p = 0;
    while (p < text.size() && isBlank(text[p])) ++p;
    while (p < text.size()) {
        if (text[p] == '"') {
            items.push_back(quotedItem(text, p));
        } else {
            // At a comma this item is empty and p stays put; the comma step below moves it on.
            // "1,,2" gives "1", "" and "2".
            const std::size_t start = p;
            while (p < text.size() && !isBlank(text[p]) && text[p] != ',') ++p;
            items.emplace_back(text.substr(start, p - start));
        }
        while (p < text.size() && isBlank(text[p])) ++p;
        if (p < text.size() && text[p] == ',') {
            // The loop ends with the text, so the empty item after a final comma is added here.
            // With a blank after that comma, as in "1, ", none is added.
            if (p + 1 == text.size()) items.emplace_back();
            ++p;
            while (p < text.size() && isBlank(text[p])) ++p;
        }
    }
    return items;
}

std::int32_t pointItemValue(std::string_view s) {
    std::size_t p = 0;
    while (p < s.size() && s[p] == ' ') ++p;
    bool negative = false;
    if (p < s.size() && (s[p] == '+' || s[p] == '-')) negative = s[p++] == '-';
    bool hex = false;
    if (p < s.size() && s[p] == '$') {
        hex = true;
        ++p;
    } else if (p < s.size() && (s[p] == 'x' || s[p] == 'X')) {
        hex = true;
        ++p;
    } else if (p + 1 < s.size() && s[p] == '0' && (s[p + 1] == 'x' || s[p + 1] == 'X')) {
        hex = true;
        p += 2;
    }
    if (p == s.size()) return 0;  // no digits at all
    std::uint64_t value = 0;
    for (; p < s.size(); ++p) {
        const int d = hex ? hexDigit(s[p]) : (s[p] >= '0' && s[p] <= '9' ? s[p] - '0' : -1);
        if (d < 0) return 0;
        value = value * (hex ? 16 : 10) + std::uint64_t(d);
        // Hexadecimal fills the 32 bits (FFFFFFFF reads as -1); decimal must
        // fit the signed range.
        const std::uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
        // Checked after each digit, so value stays within 32 bits and the next multiplication
        // cannot overflow 64.
        if (value > limit) return 0;
    }
    const auto bits = static_cast<std::uint32_t>(value);
    const auto v = static_cast<std::int32_t>(bits);
    // Negated unsigned because -2147483648 has no positive int32 counterpart. Hexadecimal wraps:
    // "-$FFFFFFFF" gives 1.
    return negative ? static_cast<std::int32_t>(0u - bits) : v;
}

std::vector<Point> parsePointList(std::string_view text) {
    const auto items = splitPointItems(text);
    std::vector<Point> points;
    points.reserve(items.size() / 2);
    // Written as i + 1 because size() - 1 would wrap around on an empty list.
    for (std::size_t i = 0; i + 1 < items.size(); i += 2)
        points.push_back({pointItemValue(items[i]), pointItemValue(items[i + 1])});
    return points;
}

}  // namespace gdi
