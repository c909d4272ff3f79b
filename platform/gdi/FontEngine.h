// Fonts for the drawing surface: faces found through fontconfig (and the
// Windows-metric faces of Debian's fonts-wine, which fontconfig does not
// index), glyphs rendered by FreeType in one bit per pixel, 96 DPI. Faces
// that lack a bold or italic form are emboldened or slanted here. Faces made
// only of bitmaps cannot be turned and are drawn upright, as the raster fonts
// of the drawing interface are. Safe to use from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace gdi {

struct FontRequest {
    std::string name;
    // < 0: character height (em) in pixels; > 0: cell height; 0: the default.
    int height = -11;
    bool bold = false, italic = false;
    bool operator==(const FontRequest&) const = default;
};

struct FontMetrics {
    int ascent = 0, descent = 0;
    // Rows from the top of the cell to the top of each line, and their thickness.
    int underlineOffset = 0, underlineThickness = 1;
    int strikeoutOffset = 0, strikeoutThickness = 1;
    bool turnable = true;  // false: bitmap-only face, drawn upright whatever the angle
    int height() const { return ascent + descent; }
};

// The file a face is read from, for renderers of their own (the imaging
// library draws anti-aliased text from the same faces).
struct FaceFile {
    std::string path;
    int index = 0;
    std::string family;
    bool bold = false, italic = false;  // what the face itself is
};

// Ink of rendered text: pixels x0 <= x < x1 of row y.
using InkSink = std::function<void(std::int64_t y, std::int64_t x0, std::int64_t x1)>;

class FontEngine {
public:
    static FontEngine& instance();
    ~FontEngine();
    FontEngine(const FontEngine&) = delete;
    FontEngine& operator=(const FontEngine&) = delete;

    FontMetrics metrics(const FontRequest& font);
    // The sum of the glyphs' advances (no kerning, as the drawing interface).
    std::int64_t textWidth(const FontRequest& font, std::string_view utf8);
    // Draws the text with the top-left corner of its cell at (x, y), turned
    // `angle` degrees counter-clockwise about that corner. Glyphs that lie
    // wholly outside 0..clipWidth × 0..clipHeight are skipped.
    void drawText(const FontRequest& font, std::string_view utf8, std::int64_t x, std::int64_t y, double angle,
                  int clipWidth, int clipHeight, const InkSink& ink);
    // The family of the face that serves the request.
    std::string faceFamily(const FontRequest& font);
    // The outline face that serves a family name and style: the same choice
    // as for the drawing surface, bitmap-only faces left out. None when no
    // face at all can be had.
    std::optional<FaceFile> outlineFace(const std::string& name, bool bold, bool italic);
    // An outline face that has a glyph for the code point, for text whose own
    // face lacks it.
    std::optional<FaceFile> fallbackFace(char32_t cp);

private:
    FontEngine();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Code points of UTF-8 text; a malformed byte reads as U+FFFD.
std::u32string decodeUtf8(std::string_view text);

}  // namespace gdi
