/*
 * Turns a family name, size and style into cairo scaled fonts, and text into placed glyphs,
 * underline and strikeout boxes and a measured size. gdi::FontEngine picks a font file, fontFaceOf
 * opens it, scaledFontOf sizes it, and GpFont::create keeps the result in Faces with the line
 * metrics. layout then walks the text and asks Faces for the face, glyph and advance of each
 * character. Faces caches those answers even though layout is const, so calls on one font must not
 * overlap. FreeType faces share one library and one lock, and a callback closes them when cairo
 * lets go.
 */
#include "platform/imaging/GpFont.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "platform/gdi/FontEngine.h"

namespace imaging {

namespace {

// Larger fonts would make glyph masks of hundreds of megabytes; the library
// refuses them as it refuses a size of 0.
constexpr float kMaxEm = 4096.0f;

// One FreeType library for the faces the fonts read; faces are opened and
// closed under its lock, as FreeType asks.
struct FaceLibrary {
    std::mutex mutex;
    FT_Library library = nullptr;
    FaceLibrary() {
        // A failed start leaves the pointer null, which fontFaceOf tests before opening a face.
        if (FT_Init_FreeType(&library) != 0) library = nullptr;
    }
    ~FaceLibrary() {
        if (library) FT_Done_FreeType(library);
    }
};

FaceLibrary& faceLibrary() {
    // Never destroyed: cairo may still hold faces in its caches at exit.
    static FaceLibrary* lib = new FaceLibrary;
    return *lib;
}

const cairo_user_data_key_t kFaceKey{};

// Runs when cairo drops its last reference to a font face, which may be after the GpFont that
// asked for it is gone. It takes the library lock itself, so the caller must not hold it.
void closeFace(void* face) {
    std::lock_guard lock(faceLibrary().mutex);
    FT_Done_Face(static_cast<FT_Face>(face));
}

cairo_font_face_t* fontFaceOf(const gdi::FaceFile& file) {
    FaceLibrary& lib = faceLibrary();
    FT_Face ft = nullptr;
    {
        // The lock has to end with this block: the failure path below calls closeFace, which locks
        // the same non-recursive mutex and would deadlock.
        std::lock_guard lock(lib.mutex);
        if (!lib.library || FT_New_Face(lib.library, file.path.c_str(), file.index, &ft) != 0) return nullptr;
    }
    cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(ft, 0);
    if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS ||
        cairo_font_face_set_user_data(face, &kFaceKey, ft, closeFace) != CAIRO_STATUS_SUCCESS) {
        // The callback is not attached at this point, so destroying the cairo face does not close
        // the FreeType face; closeFace has to be called by hand, and after cairo's face is gone.
        cairo_font_face_destroy(face);
        closeFace(ft);
        return nullptr;
    }
    return face;
}

cairo_scaled_font_t* scaledFontOf(const gdi::FaceFile& file, double size, bool bold, bool italic) {
    cairo_font_face_t* face = fontFaceOf(file);
    if (!face) return nullptr;
    unsigned synthesize = 0;
    // Only what the file lacks is synthesized: bold italic asked of a file that is already bold
    // adds the slant alone, where emboldening again would make it too heavy.
    if (bold && !file.bold) synthesize |= CAIRO_FT_SYNTHESIZE_BOLD;
    if (italic && !file.italic) synthesize |= CAIRO_FT_SYNTHESIZE_OBLIQUE;
    cairo_ft_font_face_set_synthesize(face, synthesize);
    cairo_matrix_t fontMatrix, ctm;
    // The size sits in the font matrix and the transform is the identity, so extents and advances
    // come back in pixels. A context showing these glyphs needs an unscaled transform too.
    cairo_matrix_init_scale(&fontMatrix, size, size);
    cairo_matrix_init_identity(&ctm);
    cairo_font_options_t* options = cairo_font_options_create();
    // Text is smoothed in grey (the picture may be saved and shown anywhere,
    // so no colour fringes), lightly hinted, at whole-pixel advances: glyphs
    // are placed on whole pixels, and fractional advances would space small
    // text unevenly.
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    cairo_scaled_font_t* font = cairo_scaled_font_create(face, &fontMatrix, &ctm, options);
    // cairo copies the options and takes its own reference to the face, so both are released here
    // whether or not the scaled font succeeded.
    cairo_font_options_destroy(options);
    cairo_font_face_destroy(face);
    if (cairo_scaled_font_status(font) != CAIRO_STATUS_SUCCESS) {
        cairo_scaled_font_destroy(font);
        return nullptr;
    }
    return font;
}

// Returns 0, FreeType's index for a missing glyph, also when the face cannot be locked, so callers
// move on to the next face in either case. Each successful lock needs its unlock.
unsigned long glyphIndex(cairo_scaled_font_t* font, char32_t cp) {
    FT_Face face = cairo_ft_scaled_font_lock_face(font);
    if (!face) return 0;
    const unsigned long index = FT_Get_Char_Index(face, FT_ULong(cp));
    cairo_ft_scaled_font_unlock_face(font);
    return index;
}

}  // namespace

Status createFontFamilyFromName(const std::string& name, GpFontFamily& out) {
    // The upright face is looked up just to prove that the family has one; out is left alone on
    // failure.
    if (!gdi::FontEngine::instance().outlineFace(name, false, false)) return FontFamilyNotFound;
    out.name = name;
    return Ok;
}

GpFontFamily genericSansSerif() { return {"sans-serif"}; }

struct GpFont::Faces {
    cairo_scaled_font_t* primary = nullptr;
    // The family's upright face, for glyphs its bold or italic face lacks
    // (they are made bold or slanted from it): none when it is the primary.
    cairo_scaled_font_t* plain = nullptr;
    double ascent = 0, lineHeight = 0;
    double underlineOffset = 0, underlineThickness = 1, strikeoutOffset = 0, strikeoutThickness = 1;
    bool bold = false, italic = false;
    // Faces that stand in for missing glyphs, by file, and the face of each code point seen.
    std::map<std::string, cairo_scaled_font_t*> fallbacks;
    std::unordered_map<char32_t, std::pair<cairo_scaled_font_t*, unsigned long>> glyphs;
    std::unordered_map<cairo_scaled_font_t*, std::unordered_map<unsigned long, double>> advances;

    ~Faces() {
        // The map can hold null entries where a fallback file failed to open; cairo accepts null
        // here.
        for (auto& [path, font] : fallbacks) cairo_scaled_font_destroy(font);
        if (plain) cairo_scaled_font_destroy(plain);
        if (primary) cairo_scaled_font_destroy(primary);
    }

    // Tries the primary face, then the upright one, then a fallback file, and remembers the
    // answer. A character found nowhere keeps the primary face with index 0, its missing-glyph
    // shape. The size is not part of any cache key, so one Faces must be used with one size.
    std::pair<cairo_scaled_font_t*, unsigned long> glyphFor(char32_t cp, double size) {
        if (auto it = glyphs.find(cp); it != glyphs.end()) return it->second;
        // Clearing the table costs repeated lookups but closes no font: the faces it points to
        // belong to primary, plain and fallbacks, so runs already laid out stay valid.
        if (glyphs.size() > 65536) glyphs.clear();
        std::pair<cairo_scaled_font_t*, unsigned long> found{primary, glyphIndex(primary, cp)};
        if (found.second == 0 && plain)
            if (const unsigned long index = glyphIndex(plain, cp)) found = {plain, index};
        if (found.second == 0) {
            if (auto file = gdi::FontEngine::instance().fallbackFace(cp)) {
                // The index is part of the key because one collection file can hold several faces.
                auto& slot = fallbacks[file->path + '#' + std::to_string(file->index)];
                if (!slot) slot = scaledFontOf(*file, size, bold, italic);
                if (slot)
                    if (const unsigned long index = glyphIndex(slot, cp)) found = {slot, index};
            }
        }
        glyphs[cp] = found;
        return found;
    }

    double advance(cairo_scaled_font_t* font, unsigned long index) {
        auto& table = advances[font];
        if (auto it = table.find(index); it != table.end()) return it->second;
        cairo_glyph_t glyph{index, 0, 0};
        cairo_text_extents_t extents;
        cairo_scaled_font_glyph_extents(font, &glyph, 1, &extents);
        // A non-finite advance would spoil the position of every later glyph on the line, so it
        // counts as 0.
        const double a = std::isfinite(extents.x_advance) ? extents.x_advance : 0;
        if (table.size() < 65536) table[index] = a;
        return a;
    }
};

// Defined here, where Faces is a complete type, as the unique_ptr needs to delete it.
GpFont::~GpFont() = default;

Status GpFont::create(const GpFontFamily& family, float emSize, std::int32_t style, std::unique_ptr<GpFont>& out) {
    out.reset();
    // Written as negated comparisons so that NaN, which fails every comparison, is refused as
    // well.
    if (!(emSize > 0) || !(emSize <= kMaxEm)) return InvalidParameter;
    const bool bold = style & FontStyleBold, italic = style & FontStyleItalic;
    const auto file = gdi::FontEngine::instance().outlineFace(family.name, bold, italic);
    if (!file) return FontFamilyNotFound;
    std::unique_ptr<GpFont> font(new GpFont);
    font->family_ = family;
    font->size_ = emSize;
    font->style_ = style;
    font->faces_ = std::make_unique<Faces>();
    Faces& f = *font->faces_;
    f.bold = bold;
    f.italic = italic;
    f.primary = scaledFontOf(*file, emSize, bold, italic);
    if (!f.primary) return FontFamilyNotFound;
    if (bold || italic)
        if (const auto plain = gdi::FontEngine::instance().outlineFace(family.name, false, false);
            plain && (plain->path != file->path || plain->index != file->index))
            f.plain = scaledFontOf(*plain, emSize, bold, italic);
    cairo_font_extents_t extents;
    cairo_scaled_font_extents(f.primary, &extents);
    f.ascent = extents.ascent;
    f.lineHeight = std::max(extents.height, extents.ascent + extents.descent);
    // Underline and strikeout where the face puts them, else where most faces do.
    f.underlineOffset = f.ascent + emSize * 0.1;
    // Offsets run down from the top of the line, with the baseline at ascent. At size 28 the
    // underline starts 2.8 below the baseline, the strikeout 7.28 above it, and both are 2 thick.
    f.underlineThickness = f.strikeoutThickness = std::max(1.0, emSize / 14.0);
    f.strikeoutOffset = f.ascent - emSize * 0.26;
    if (FT_Face ft = cairo_ft_scaled_font_lock_face(f.primary)) {
        // Pixels per font unit; a face without an em square gives 0, and the defaults above stay.
        const double scale = ft->units_per_EM > 0 ? emSize / ft->units_per_EM : 0;
        if (scale > 0 && ft->underline_thickness > 0) {
            f.underlineThickness = std::max(1.0, ft->underline_thickness * scale);
            // FreeType gives the stroke's centre with y upward, hence the minus sign and the half
            // thickness. With size 20, 1000 units per em, position -100 and thickness 50, the
            // stroke is 1 thick and starts 1.5 below the baseline.
            f.underlineOffset = f.ascent - ft->underline_position * scale - f.underlineThickness / 2;
        }
        if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2)); os2 && os2->version != 0xFFFF && scale > 0) {
            // The cell of a line is the face's Windows ascent and descent, as
            // the library measures it, when the face gives them.
            if (os2->usWinAscent + os2->usWinDescent > 0) {
                const double ascent = os2->usWinAscent * scale;
                // The baseline moves to the new ascent, so both strokes move by the same amount
                // and keep their distance from it.
                f.underlineOffset += ascent - f.ascent;
                f.strikeoutOffset += ascent - f.ascent;
                f.ascent = ascent;
                f.lineHeight = std::max(f.lineHeight, (os2->usWinAscent + os2->usWinDescent) * scale);
            }
            if (os2->yStrikeoutSize > 0) {
                f.strikeoutThickness = std::max(1.0, os2->yStrikeoutSize * scale);
                // The face gives the top of this stroke, so no half thickness is taken off. It
                // must follow the ascent change above, since it is measured from the final
                // baseline.
                f.strikeoutOffset = f.ascent - os2->yStrikeoutPosition * scale;
            }
        }
        cairo_ft_scaled_font_unlock_face(f.primary);
    }
    out = std::move(font);
    return Ok;
}

TextLayout GpFont::layout(std::u32string_view text, const StrokeBox* keep) const {
    TextLayout out;
    // Without this return the loop below would lay one empty line and report a box one line high.
    if (text.empty()) return out;
    Faces& f = *faces_;
    const double margin = size_ / 6.0;
    // A glyph's ink stays within a few ems of its origin.
    const double reach = 2.0 * size_ + 2;
    double widest = 0;
    int lines = 0;
    auto layLine = [&](std::u32string_view line) {
        const double baseline = f.ascent + lines * f.lineHeight;
        // With no keep box nothing counts as visible, so the text is measured and no glyphs or
        // strokes are stored.
        const bool rowVisible = keep && baseline > keep->y - reach && baseline < keep->y + keep->height + reach;
        double x = margin, inkEnd = margin;
        for (char32_t cp : line) {
            if (cp < 0x20 && cp != U'\t') continue;  // other controls take no room
            auto [font, index] = f.glyphFor(cp == U'\t' ? U' ' : cp, size_);
            const double a = f.advance(font, index);
            if (rowVisible && x > keep->x - reach && x < keep->x + keep->width + reach) {
                // A run ends where the face changes, not at a line end, so one run can span
                // several lines.
                if (out.runs.empty() || out.runs.back().font != font) out.runs.push_back({font, {}});
                out.runs.back().glyphs.push_back({index, x, baseline});
            }
            x += a;
            // Blanks move x but not inkEnd. With advances of 5, "a b" followed by two spaces moves
            // x by 25 and measures 15; leading blanks do count.
            if (cp != U' ' && cp != U'\t' && cp != U'\u3000' && cp != U'\u00A0') inkEnd = x;
        }
        const double width = inkEnd - margin;
        widest = std::max(widest, width);
        if (rowVisible && width > 0) {
            const double top = lines * f.lineHeight;
            if (style_ & FontStyleUnderline) out.strokes.push_back({margin, top + f.underlineOffset, width, f.underlineThickness});
            if (style_ & FontStyleStrikeout) out.strokes.push_back({margin, top + f.strikeoutOffset, width, f.strikeoutThickness});
        }
        ++lines;
    };
    // Lines end at a line feed, a carriage return, or the two together.
    std::size_t start = 0;
    // The loop goes one step past the end so that the last line is laid too. Text ending in a line
    // feed therefore gains an empty line: "a" and a line feed make two lines.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != U'\n' && text[i] != U'\r') continue;
        layLine(text.substr(start, i - start));
        if (i + 1 < text.size() && text[i] == U'\r' && text[i + 1] == U'\n') ++i;
        start = i + 1;
    }
    out.width = widest + 2 * margin;
    out.height = lines * f.lineHeight;
    return out;
}

}  // namespace imaging
