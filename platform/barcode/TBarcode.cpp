/*
 * Turns a text into alternating bars and spaces measured in modules, then into rotated
 * four-cornered polygons. An encoder per symbology builds the element list; the component picks
 * one, sums the list for its width, or walks it to scale and turn each element for the sink. The
 * list is rebuilt from the text on each call, so a text the encoder refuses throws from both
 * width() and draw(), before a polygon has been sent.
 */
#include "platform/barcode/TBarcode.h"

#include <cmath>
#include <numbers>

#include "platform/ole/Error.h"

namespace barcode {

namespace {

// Module patterns of the EAN-13 digit sets, 7 modules each, '1' = bar.
constexpr const char* kSetL[10] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                   "0110001", "0101111", "0111011", "0110111", "0001011"};
// Each pattern is the set R pattern of the same digit read backwards.
constexpr const char* kSetG[10] = {"0100111", "0110011", "0011011", "0100001", "0011101",
                                   "0111001", "0000101", "0010001", "0001001", "0010111"};
// Each pattern is the set L pattern with bars and spaces exchanged. L and G patterns start with a
// space and end with a bar, R patterns the reverse, so elements never merge across digits or
// guards.
constexpr const char* kSetR[10] = {"1110010", "1100110", "1101100", "1000010", "1011100",
                                   "1001110", "1010000", "1000100", "1001000", "1110100"};
// Which left-half digits use set G, selected by the leading digit.
constexpr const char* kParity[10] = {"LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG",
                                     "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL"};

// Code 128 element widths (bar, space, bar, ...) of symbol values 0..106.
constexpr const char* kCode128[107] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};

// These are indexes into kCode128 as well as values in the checksum.
constexpr int kStartB = 104;
constexpr int kFnc1 = 102;
// The one entry with seven widths: it ends in a bar, which closes the symbol.
constexpr int kStop = 106;

// Turns a string of module bits into runs of bars and spaces.
void appendBits(std::vector<Element>& out, const char* bits) {
    for (const char* p = bits; *p; ++p) {
        bool bar = *p == '1';
        // A repeated colour lengthens the last element: "0001101" gives space 3, bar 2, space 1,
        // bar 1.
        if (!out.empty() && out.back().bar == bar)
            ++out.back().modules;
        else
            out.push_back({1, bar});
    }
}

void appendWidths(std::vector<Element>& out, const char* widths) {
    // Each symbol starts with a bar. Six widths end in a space, so the next symbol can follow
    // without merging.
    bool bar = true;
    for (const char* p = widths; *p; ++p, bar = !bar) out.push_back({*p - '0', bar});
}

std::string trimBlanks(const std::string& s) {
    auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    auto last = s.find_last_not_of(' ');
    return s.substr(first, last - first + 1);
}

}  // namespace

std::vector<Element> ean13Elements(const std::string& raw) {
    // Blanks inside the text survive the trim and fail the digit test. That test runs before the
    // length check, so "12A" is reported as not numeric, and it keeps the table indexes below
    // within 0..9.
    std::string text = trimBlanks(raw);
    for (char c : text)
        if (c < '0' || c > '9') throw ole::Error("Barcode must be numeric");
    if (text.size() != 13)
        throw ole::Error("Invalid Text len (EAN13): " + std::to_string(text.size()) + " digits, 13 expected");
    std::vector<Element> out;
    appendBits(out, "101");
    // The leading digit gets no pattern of its own; it shows only in the choice of sets. A leading
    // 2 selects "LLGGLG", so digits 3, 4 and 6 of the left half use set G.
    const char* parity = kParity[text[0] - '0'];
    for (int i = 1; i <= 6; ++i) {
        int d = text[i] - '0';
        appendBits(out, parity[i - 1] == 'G' ? kSetG[d] : kSetL[d]);
    }
    appendBits(out, "01010");
    for (int i = 7; i <= 12; ++i) appendBits(out, kSetR[text[i] - '0']);
    appendBits(out, "101");
    return out;
}

std::vector<int> ean128Values(const std::string& text) {
    std::vector<int> values{kStartB, kFnc1};
    // 'A' (65) becomes 33. The unsigned type keeps bytes above 127 from turning negative; each
    // such byte becomes one space, so a multi-byte character yields several.
    for (unsigned char c : text) values.push_back(c >= 32 && c <= 127 ? c - 32 : 0);
    // The start symbol counts once and every later value is weighted by its index. For "A": 104 +
    // 102*1 + 33*2 = 272, and 272 % 103 = 66.
    long long sum = kStartB;
    for (std::size_t i = 1; i < values.size(); ++i) sum += static_cast<long long>(values[i]) * static_cast<long long>(i);
    values.push_back(static_cast<int>(sum % 103));
    return values;
}

std::vector<Element> ean128Elements(const std::string& text) {
    std::vector<Element> out;
    for (int v : ean128Values(text)) appendWidths(out, kCode128[v]);
    // Stop is added here because it takes no part in the checksum.
    appendWidths(out, kCode128[kStop]);
    return out;
}

std::vector<Element> TBarcode::elements() const {
    return symbology == Symbology::EAN13 ? ean13Elements(text) : ean128Elements(text);
}

int TBarcode::width() const {
    int modules = 0;
    for (const Element& e : elements()) modules += e.modules;
    return modules * moduleWidth;
}

void TBarcode::draw(const PolygonSink& sink) const {
    const long double theta = static_cast<long double>(angle) * std::numbers::pi_v<long double> / 180.0L;
    const long double c = std::cos(theta), s = std::sin(theta);
    // Screen rows grow downward, hence the signs: at 90 degrees the point (10, 0) goes to (0,
    // -10), straight up. Rounding comes before left and top are added, so moving a symbol does not
    // alter its shape.
    auto turn = [&](long long x, long long y) {
        long double rx = std::nearbyint(static_cast<long double>(x) * c + static_cast<long double>(y) * s);
        long double ry = std::nearbyint(-static_cast<long double>(x) * s + static_cast<long double>(y) * c);
        return Corner{static_cast<std::int32_t>(left + static_cast<long long>(rx)),
                      static_cast<std::int32_t>(top + static_cast<long long>(ry))};
    };
    long long a = 0;
    for (const Element& e : elements()) {
        long long w = static_cast<long long>(e.modules) * moduleWidth;
        // b is the element's last pixel, not one past it: 3 modules of 2 pixels span 0..5 and the
        // next element starts at 6.
        long long b = a + w - 1;
        sink({turn(a, 0), turn(a, height), turn(b, height), turn(b, 0)}, e.bar);
        a += w;
    }
}

}  // namespace barcode
