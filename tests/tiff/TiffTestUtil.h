// Shared helpers of the TIFF tests: pixel dumps, and the shared ones by their old names.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "TestSupport.h"
#include "platform/gdi/TBitmap.h"

namespace tifftest {

using pixtest::readFile;
using pixtest::TempDir;
using pixtest::writeFile;

// The picture as red, green, blue bytes, row after row.
inline std::vector<std::uint8_t> rgbOf(const gdi::TBitmap& b) {
    std::vector<std::uint8_t> out;
    out.reserve(std::size_t(b.width()) * b.height() * 3);
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            auto c = static_cast<std::uint32_t>(b.pixel(x, y));
            out.push_back(static_cast<std::uint8_t>(c));
            out.push_back(static_cast<std::uint8_t>(c >> 8));
            out.push_back(static_cast<std::uint8_t>(c >> 16));
        }
    return out;
}

inline std::uint32_t rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return std::uint32_t(r) | std::uint32_t(g) << 8 | std::uint32_t(b) << 16;
}

// Runs a shell command and returns what it printed on standard output.
// Everything a command prints on standard output, and its status as pclose gives it.
inline std::string run(const std::string& command, int* status = nullptr) { return pixtest::shellOutput(command, status); }

}  // namespace tifftest
