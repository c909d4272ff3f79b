// The barcode component: EAN-13 and GS1-128 (Code 128, set B, led by FNC1)
// laid out as bars and spaces, turned by an angle about the symbol's top-left
// corner and handed to a drawing sink one four-cornered polygon per element.
// No quiet zone, no human-readable text.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace barcode {

enum class Symbology { EAN13, EAN128B };

// One bar or space, in modules.
struct Element {
    int modules;
    bool bar;
};

struct Corner {
    std::int32_t x, y;
};

// Elements of an EAN-13 symbol (95 modules). Leading and trailing blanks are
// removed first; throws ole::Error("Barcode must be numeric") for any other
// non-digit and an "Invalid Text len (EAN13)" message unless 13 digits remain.
std::vector<Element> ean13Elements(const std::string& text);

// Elements of a GS1-128 symbol: start B, FNC1, one set-B symbol per character
// (characters set B lacks become spaces), modulo-103 check, stop.
std::vector<Element> ean128Elements(const std::string& text);

// The symbol values of a GS1-128 symbol (start, FNC1, data..., check; stop not included).
std::vector<int> ean128Values(const std::string& text);

class TBarcode {
public:
    Symbology symbology = Symbology::EAN13;
    std::string text;
    int moduleWidth = 1;  // pixels of the narrowest element
    double ratio = 2.0;   // wide-to-narrow ratio; these symbologies have fixed widths
    int height = 100;
    int left = 0, top = 0;
    double angle = 0.0;   // degrees, counter-clockwise

    // sink(corners, isBar) is called once per element in order along the symbol.
    using PolygonSink = std::function<void(const std::array<Corner, 4>&, bool bar)>;
    void draw(const PolygonSink& sink) const;

    // The symbol's width in pixels at angle 0.
    int width() const;

private:
    std::vector<Element> elements() const;
};

}  // namespace barcode
