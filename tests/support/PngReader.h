// A PNG file read back as 8-bit RGBA rows (libpng), for comparing a picture
// with a reference rendering or with what a peer tool wrote. Link PNG::PNG.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include <png.h>

namespace pixtest {

// A PNG as 8-bit RGBA rows; empty (0 x 0) when the file cannot be read.
struct Rgba {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    const std::uint8_t* at(int x, int y) const { return &pixels[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4]; }
};

inline bool decodePng(FILE* f, Rgba& out) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows;  // made before the jump point, so a jump back still frees it
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    // Plain 8-bit RGBA, no gamma handling: the renderings hold the exact colours.
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    out.width = int(png_get_image_width(png, info));
    out.height = int(png_get_image_height(png, info));
    out.pixels.resize(std::size_t(out.width) * std::size_t(out.height) * 4);
    rows.resize(std::size_t(out.height));
    for (int y = 0; y < out.height; ++y) rows[std::size_t(y)] = &out.pixels[std::size_t(y) * std::size_t(out.width) * 4];
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

inline Rgba readPng(const std::filesystem::path& p) {
    Rgba out;
    if (FILE* f = std::fopen(p.c_str(), "rb")) {
        if (!decodePng(f, out)) out = Rgba{};
        std::fclose(f);
    }
    return out;
}

}  // namespace pixtest
