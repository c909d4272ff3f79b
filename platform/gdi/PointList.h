// The point list: a text whose items, separated by commas or blanks, are read
// in pairs as X and Y (the form the polygon, polyline and Bezier members take).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/Geometry.h"

namespace gdi {

// Splits the text into items: blanks (codes 1-32) and commas separate, an item
// that starts with a double quote runs to its closing quote (a doubled quote
// stands for one), two commas in a row give an empty item and so does a comma
// at the very end. A NUL ends the text.
std::vector<std::string> splitPointItems(std::string_view text);

// Reads an item as a 32-bit integer the way the point list does: optional
// blanks, an optional sign, decimal digits or hexadecimal ones after "$", "0x"
// or "x". Anything else, and overflow, reads as 0.
std::int32_t pointItemValue(std::string_view item);

// Items 2i and 2i+1 give point i; an odd last item is ignored.
std::vector<Point> parsePointList(std::string_view text);

}  // namespace gdi
