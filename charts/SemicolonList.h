// The item lists the Chart object reads its labels and data from: items
// separated by semicolons or by blanks, a double-quoted item keeping its
// blanks and semicolons.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace charts {

// Splits the text into its items:
// - characters with codes 1 to 32 before an item are skipped;
// - an item that starts with a double quote runs to the next lone double
//   quote (two in a row stand for one; the quotes are not kept), or to the
//   end of the text when no quote closes it;
// - any other item runs up to the first character with code 1 to 32 or the
//   first semicolon, and may be empty;
// - after an item, characters with codes 1 to 32 are skipped, then one
//   semicolon with the blanks behind it; a semicolon that ends the text adds
//   a last, empty item.
// So "a b;c" gives a, b and c; ";;" gives three empty items; "" gives none.
// The text ends at its first NUL, as the 8-bit text it stands for does.
std::vector<std::string> splitSemicolonList(std::string_view text);

}  // namespace charts
