// The shell's icon of a file: its type from the shared MIME database, that
// type's icon from the installed icon theme, decoded from PNG at the small
// (16 pixels) or large (32 pixels) icon size.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace shell {

struct FileIcon {
    int width = 0;
    int height = 0;
    // Rows top-down, 4 bytes per pixel: red, green, blue and alpha (0 fully
    // transparent, 255 opaque), the colour not multiplied by alpha.
    std::vector<std::uint8_t> rgba;
};

// nullopt when the file does not exist or no icon can be found for it.
std::optional<FileIcon> loadFileIcon(const std::string& path, bool large);

// A PNG file as straight RGBA at its own size; nullopt when it cannot be read.
std::optional<FileIcon> decodePngIcon(const std::string& file);

}  // namespace shell
