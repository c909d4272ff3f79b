// Finds icon files in the installed freedesktop.org icon themes the way the
// icon theme lookup describes it: the theme's directories whose size fits,
// else the closest size, then the themes it inherits. Only PNG icons are used.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace shell {

// The PNG file of the first of names that the theme (default "Adwaita", then
// what it inherits, then "hicolor") has, at or closest to size pixels;
// nullopt when none has any of them.
std::optional<std::string> findIconFile(const std::vector<std::string>& names, int size,
                                        const std::string& theme = "Adwaita");

}  // namespace shell
