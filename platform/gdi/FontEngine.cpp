/*
 * Turns UTF-8 text into horizontal runs of ink with FreeType, and measures it from the same cached
 * glyphs. A request goes through primary() to a Sized, glyphFor() picks face and glyph for each
 * code point, and glyph() renders and caches the runs; drawText() hands them to the sink, or
 * renders afresh when the text is turned. The public calls take one mutex, because the current
 * size of an FT_Face, its glyph slot and the caches are shared, and Impl's methods rely on its
 * being held. Opened faces live as long as the engine, while sized entries and glyphs may be
 * dropped and rebuilt.
 */
#include "platform/gdi/FontEngine.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <numbers>
#include <unordered_map>
#include <vector>

namespace gdi {

namespace {

// Debian's fonts-wine puts the faces with the Windows metrics here, outside
// the directories fontconfig indexes (and fontconfig refuses bitmap-only faces).
constexpr const char* kWineFontDir = "/usr/share/wine/fonts";
// Larger requests are drawn at this character height: a glyph of a hundred
// thousand pixels would only exhaust memory.
constexpr int kMaxEm = 2048;
constexpr int kDefaultEm = 12;
// FreeType's own slant for synthesized italics, about 12 degrees.
constexpr FT_Fixed kObliqueShear = 0x0366A;

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// One opened face, shared by the Sized entries made from it. Impl::faces owns it until the engine
// ends, which is why the other caches can hold plain Face pointers. An entry whose ft is null
// records that opening failed.
struct Face {
    FT_Face ft = nullptr;
    std::string path;
    int index = 0;
    std::string family;
    bool bold = false, italic = false;  // what the face itself is
    bool scalable = false;
    struct Strike {
        int index, cell, ascent, descent;
    };
    std::vector<Strike> strikes;
    int upem = 2048, winAscent = 0, winDescent = 0;
    int underlinePos = 0, underlineThickness = 0;
    int strikeoutPos = 0, strikeoutSize = 0;
    // -1 means that selectSize() has not set a size yet: strike indices are 0 or more, and a ppem
    // of 1 or more gives -2 or less, so neither can equal it. openFace() leaves -1 here although
    // it has tried the strikes, so the first selectSize() takes effect.
    long currentSize = -1;  // which size FT_Face is set to: strike index or -(ppem + 1)
};

struct Run {
    int y, x0, x1;  // y: rows below the baseline; x: columns right of the origin
};

struct Glyph {
    std::vector<Run> runs;
    int advance = 0;
    int minX = 0, maxX = 0, minY = 0, maxY = 0;  // bounds of the runs
};

// A face at one size, with its own glyph cache.
struct Sized {
    Face* face = nullptr;
    int strike = -1;  // bitmap strike, or -1 for outlines
    int scale = 1;    // whole-pixel magnification of a strike
    int ppem = 0;     // outlines
    bool synthBold = false, synthItalic = false;
    FontMetrics metrics;
    std::unordered_map<unsigned, Glyph> glyphs;
    std::size_t cachedRuns = 0;

    int em() const { return strike >= 0 ? face->strikes[std::size_t(strike)].ascent * scale : ppem; }
};

// One bit per pixel glyph image, one byte per pixel while we work on it.
struct Mask {
    int width = 0, rows = 0, left = 0, top = 0;
    std::vector<std::uint8_t> px;
    std::uint8_t& at(int x, int y) { return px[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

Mask maskOf(FT_Library lib, const FT_Bitmap& bm, int left, int top) {
    Mask m;
    m.width = int(bm.width);
    m.rows = int(bm.rows);
    m.left = left;
    m.top = top;
    m.px.assign(std::size_t(m.width) * std::size_t(m.rows), 0);
    if (m.px.empty()) return m;
    if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
        for (int y = 0; y < m.rows; ++y) {
            const unsigned char* row = bm.buffer + std::ptrdiff_t(y) * bm.pitch;
            for (int x = 0; x < m.width; ++x) m.at(x, y) = (row[x >> 3] >> (7 - (x & 7))) & 1;
        }
        return m;
    }
    FT_Bitmap gray;
    FT_Bitmap_Init(&gray);
    if (FT_Bitmap_Convert(lib, &bm, &gray, 1) == 0) {
        // Half the grey levels count as ink: 256 levels give a threshold of 128. The lower bound
        // of 1 keeps a zero pixel from becoming ink. If the conversion fails, the mask stays
        // blank.
        const int half = std::max(1, gray.num_grays / 2);
        for (int y = 0; y < m.rows; ++y) {
            const unsigned char* row = gray.buffer + std::ptrdiff_t(y) * gray.pitch;
            for (int x = 0; x < m.width; ++x) m.at(x, y) = row[x] >= half;
        }
    }
    FT_Bitmap_Done(lib, &gray);
    return m;
}

// Bold the way the raster fonts get it: each pixel doubled to its right.
void emboldenMask(Mask& m) {
    if (m.px.empty()) return;
    // Writes into a second mask: setting x + 1 in the mask being scanned would make the next step
    // see it as ink and smear it to the row's end.
    Mask out = m;
    out.width = m.width + 1;
    out.px.assign(std::size_t(out.width) * std::size_t(out.rows), 0);
    for (int y = 0; y < m.rows; ++y)
        for (int x = 0; x < m.width; ++x)
            if (m.at(x, y)) out.at(x, y) = out.at(x + 1, y) = 1;
    m = std::move(out);
}

// Italic for bitmaps: each row moves right by a quarter of its height above the baseline.
void slantMask(Mask& m) {
    if (m.px.empty()) return;
    // Divides rounding down, so the slant stays even across the baseline: heights 0 to 3 move by
    // 0, 4 to 7 by 1, and the first four rows below the baseline by -1. Plain integer division
    // would leave seven rows around the baseline unmoved.
    auto shift = [&](int y) {
        const int above = m.top - y - 1;
        return above >= 0 ? above / 4 : -((-above + 3) / 4);
    };
    // The shift falls steadily from the top row to the bottom one, so these two give its extremes.
    // With top = 10 and 12 rows they are 2 and -1: the mask grows by 3 columns and left drops by
    // 1.
    const int lo = std::min(shift(0), shift(m.rows - 1)), hi = std::max(shift(0), shift(m.rows - 1));
    Mask out = m;
    out.width = m.width + hi - lo;
    out.left = m.left + lo;
    out.px.assign(std::size_t(out.width) * std::size_t(out.rows), 0);
    for (int y = 0; y < m.rows; ++y)
        for (int x = 0; x < m.width; ++x)
            if (m.at(x, y)) out.at(x + shift(y) - lo, y) = 1;
    m = std::move(out);
}

void scaleMask(Mask& m, int k) {
    if (k == 1 || m.px.empty()) {
        m.left *= k;
        m.top *= k;
        return;
    }
    Mask out;
    out.width = m.width * k;
    out.rows = m.rows * k;
    out.left = m.left * k;
    out.top = m.top * k;
    out.px.assign(std::size_t(out.width) * std::size_t(out.rows), 0);
    for (int y = 0; y < out.rows; ++y)
        for (int x = 0; x < out.width; ++x) out.at(x, y) = m.at(x / k, y / k);
    m = std::move(out);
}

Glyph glyphOf(Mask& m, int advance) {
    Glyph g;
    g.advance = advance;
    g.minX = g.minY = 1 << 30;
    g.maxX = g.maxY = -(1 << 30);
    for (int y = 0; y < m.rows; ++y) {
        int x = 0;
        while (x < m.width) {
            if (!m.at(x, y)) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < m.width && m.at(x, y)) ++x;
            // With top = 10 and left = 1, ink in mask row 0 at columns 2 to 4 becomes y = -10, x0
            // = 3, x1 = 6: the end is exclusive.
            const Run r{y - m.top, m.left + start, m.left + x};
            g.runs.push_back(r);
            g.minX = std::min(g.minX, r.x0);
            g.maxX = std::max(g.maxX, r.x1);
            g.minY = std::min(g.minY, r.y);
            g.maxY = std::max(g.maxY, r.y + 1);
        }
    }
    if (g.runs.empty()) g.minX = g.maxX = g.minY = g.maxY = 0;
    return g;
}

FT_Fixed fixed(double v) { return FT_Fixed(std::lround(v * 65536.0)); }

}  // namespace

// Never fails: a malformed position yields U+FFFD and the scan moves on by one byte, so C3 28
// gives U+FFFD and then '('. A three-byte sequence cut off after its second byte gives two U+FFFD.
std::u32string decodeUtf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        bool ok = len > 0 && i + std::size_t(len) <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + std::size_t(k)]);
            ok = (cc & 0xC0) == 0x80;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values beyond Unicode are malformed too.
        static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        // kMin is indexed by the sequence length: C0 80 decodes to 0, below the 0x80 that a
        // two-byte form must reach, and is refused.
        if (ok && (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (!ok) {
            out.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        out.push_back(cp);
        i += std::size_t(len);
    }
    return out;
}

struct FontEngine::Impl {
    std::mutex mutex;
    FT_Library lib = nullptr;
    // Our own configuration, released with the engine: the process-wide one
    // would leave fontconfig's allocations behind at exit.
    FcConfig* config = nullptr;
    struct Catalogued {
        std::string path, family;
        bool bold, italic;
    };
    std::vector<Catalogued> wineFaces;
    // Owns the faces; `resolved` and `fallbacks` point into it, so those two can be cleared
    // without closing anything. A null pointer in them is a remembered miss.
    std::map<std::pair<std::string, int>, std::unique_ptr<Face>> faces;
    std::map<std::string, Face*> resolved;
    std::map<std::string, std::unique_ptr<Sized>> sizes;
    std::unordered_map<char32_t, Face*> fallbacks;

    Impl() {
        if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
        config = FcInitLoadConfigAndFonts();
        catalogueWineFaces();
    }

    // Faces go before the library, because FT_Done_FreeType destroys the faces still open and
    // their handles would then dangle.
    ~Impl() {
        for (auto& [key, face] : faces)
            if (face->ft) FT_Done_Face(face->ft);
        if (lib) FT_Done_FreeType(lib);
        if (config) FcConfigDestroy(config);
    }

    void catalogueWineFaces() {
        std::error_code ec;
        if (!lib || !std::filesystem::is_directory(kWineFontDir, ec)) return;
        std::vector<std::string> paths;
        for (const auto& entry : std::filesystem::directory_iterator(kWineFontDir, ec))
            if (entry.path().extension() == ".ttf") paths.push_back(entry.path().string());
        // Directory order is unspecified; sorting makes ties in resolveFace() come out the same on
        // each run.
        std::sort(paths.begin(), paths.end());
        for (const std::string& path : paths) {
            FT_Face f;
            if (FT_New_Face(lib, path.c_str(), 0, &f) != 0) continue;
            if (f->family_name)
                wineFaces.push_back({path, f->family_name, (f->style_flags & FT_STYLE_FLAG_BOLD) != 0,
                                     (f->style_flags & FT_STYLE_FLAG_ITALIC) != 0});
            FT_Done_Face(f);
        }
    }

    // Opens a face once per path and index. The slot is filled before the attempt, so a failure is
    // remembered as a Face without ft and the file is not tried again.
    Face* openFace(const std::string& path, int index) {
        auto& slot = faces[{path, index}];
        if (slot) return slot->ft ? slot.get() : nullptr;
        slot = std::make_unique<Face>();
        FT_Face ft;
        if (!lib || FT_New_Face(lib, path.c_str(), index, &ft) != 0) return nullptr;
        Face& f = *slot;
        f.ft = ft;
        f.path = path;
        f.index = index;
        f.family = ft->family_name ? ft->family_name : "";
        f.bold = ft->style_flags & FT_STYLE_FLAG_BOLD;
        f.italic = ft->style_flags & FT_STYLE_FLAG_ITALIC;
        f.scalable = FT_IS_SCALABLE(ft);
        f.upem = ft->units_per_EM > 0 ? ft->units_per_EM : 2048;
        f.winAscent = ft->ascender;
        f.winDescent = -ft->descender;
        if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2)); os2 && os2->version != 0xFFFF) {
            if (os2->usWinAscent + os2->usWinDescent > 0) {
                f.winAscent = os2->usWinAscent;
                f.winDescent = os2->usWinDescent;
            }
            f.strikeoutPos = os2->yStrikeoutPosition;
            f.strikeoutSize = os2->yStrikeoutSize;
        }
        // The sum is a divisor in ppemFor() and metricsOf(), so a face without usable figures gets
        // a 4 to 1 split: 2048 units give 1638 and 409.
        if (f.winAscent + f.winDescent <= 0) {
            f.winAscent = f.upem * 4 / 5;
            f.winDescent = f.upem / 5;
        }
        f.underlinePos = ft->underline_position;
        f.underlineThickness = ft->underline_thickness;
        for (int i = 0; i < ft->num_fixed_sizes; ++i) {
            // Selecting the strike makes FreeType fill in its metrics, whose ascender is in 64ths
            // of a pixel and is rounded below. A strike that cannot be selected is left out, so a
            // place in `strikes` can differ from FreeType's index.
            if (FT_Select_Size(ft, i) != 0) continue;
            const auto& m = ft->size->metrics;
            const int cell = ft->available_sizes[i].height;
            const int ascent = int((m.ascender + 32) >> 6);
            f.strikes.push_back({i, cell, ascent, std::max(0, cell - ascent)});
        }
        return slot.get();
    }

    // The face for a family name: the fonts-wine faces by exact name first,
    // then fontconfig, whose aliases map the Windows names to metric-compatible
    // faces and whose default answers any unknown name.
    Face* resolveFace(const std::string& name, bool bold, bool italic) {
        const std::string key = lower(name) + (bold ? "|b" : "|") + (italic ? "i" : "");
        if (auto it = resolved.find(key); it != resolved.end()) return it->second;
        Face* face = nullptr;
        int best = -1;
        for (const Catalogued& c : wineFaces) {
            if (lower(c.family) != lower(name)) continue;
            // Weight counts more than slant: for a bold upright request, a bold italic face scores
            // 2 and a regular upright one 1. Equal scores keep the earlier file, and a face that
            // cannot be opened does not raise the best score.
            const int score = (c.bold == bold ? 2 : 0) + (c.italic == italic ? 1 : 0);
            if (score > best) {
                if (Face* f = openFace(c.path, 0)) {
                    face = f;
                    best = score;
                }
            }
        }
        if (!face) face = matchFontconfig(name, bold, italic, 0);
        resolved[key] = face;
        return face;
    }

    // Asks fontconfig for the nearest outline face; a non-zero mustHave adds that character to the
    // wish. The match is a best effort: neither the family nor the character is guaranteed, so
    // callers check what matters to them.
    Face* matchFontconfig(const std::string& family, bool bold, bool italic, char32_t mustHave) {
        if (!config) return nullptr;
        FcPattern* pat = FcPatternCreate();
        if (!pat) return nullptr;
        FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcPatternAddBool(pat, FC_OUTLINE, FcTrue);
        if (mustHave) {
            FcCharSet* cs = FcCharSetCreate();
            FcCharSetAddChar(cs, FcChar32(mustHave));
            FcPatternAddCharSet(pat, FC_CHARSET, cs);
            FcCharSetDestroy(cs);
        }
        FcConfigSubstitute(config, pat, FcMatchPattern);
        FcDefaultSubstitute(pat);
        FcResult result;
        FcPattern* match = FcFontMatch(config, pat, &result);
        FcPatternDestroy(pat);
        if (!match) return nullptr;
        Face* face = nullptr;
        FcChar8* file = nullptr;
        int index = 0;
        // `file` belongs to `match`, so it has to be used before that pattern is destroyed.
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            face = openFace(reinterpret_cast<const char*>(file), index);
        }
        FcPatternDestroy(match);
        return face;
    }

    Face* fallbackFace(char32_t cp) {
        if (auto it = fallbacks.find(cp); it != fallbacks.end()) return it->second;
        Face* f = matchFontconfig("sans-serif", false, false, cp);
        // The match can lack the character; storing null then lets glyphFor() use the font's own
        // missing-glyph box without searching again.
        if (f && FT_Get_Char_Index(f->ft, cp) == 0) f = nullptr;
        if (fallbacks.size() > 4096) fallbacks.clear();
        fallbacks[cp] = f;
        return f;
    }

    // One FT_Face serves several Sized entries, so its size has to be set again before loading
    // whenever another entry used it last. The strike number passed on is FreeType's, not the
    // position in `strikes`.
    void selectSize(Sized& s) {
        Face& f = *s.face;
        const long want = s.strike >= 0 ? s.face->strikes[std::size_t(s.strike)].index : -(long(s.ppem) + 1);
        if (f.currentSize == want) return;
        if (s.strike >= 0)
            FT_Select_Size(f.ft, int(want));
        else
            FT_Set_Pixel_Sizes(f.ft, 0, FT_UInt(s.ppem));
        f.currentSize = want;
    }

    // Bitmap-only faces: the strike (magnified by whole pixels when the
    // request is at least twice the largest) closest below the request.
    static void chooseStrike(const Face& f, int height, Sized& s) {
        const bool byCell = height > 0;
        const int want = height < 0 ? -height : height > 0 ? height : kDefaultEm;
        auto measure = [&](const Face::Strike& st) { return byCell ? st.cell : st.ascent; };
        int largest = 0;
        for (const auto& st : f.strikes) largest = std::max(largest, measure(st));
        // With a largest strike of 16 and a request for 40, the scale is 40 / 16 = 2; strikes of
        // 13 and 16 then count as 26 and 32, and 32 is taken. A request for 30 stays at scale 1
        // and takes 16.
        s.scale = largest > 0 && want >= 2 * largest ? std::min(want / largest, 64) : 1;
        int best = -1, smallest = -1;
        for (std::size_t i = 0; i < f.strikes.size(); ++i) {
            const int m = measure(f.strikes[i]) * s.scale;
            if (m <= want && (best < 0 || m > measure(f.strikes[std::size_t(best)]) * s.scale)) best = int(i);
            if (smallest < 0 || m < measure(f.strikes[std::size_t(smallest)]) * s.scale) smallest = int(i);
        }
        // When all strikes are taller than the request, the smallest serves. The list must not be
        // empty, which sizedFace() checks.
        s.strike = best >= 0 ? best : smallest;
    }

    // A positive height is a cell height, converted through the font's proportions: 24 pixels with
    // 2048 units per em and a cell of 2400 units give 20.48, so 20. A negative height is the em
    // itself, and 0 takes the default.
    static int ppemFor(const Face& f, int height) {
        double em = height < 0 ? -double(height)
                    : height > 0 ? double(height) * f.upem / double(f.winAscent + f.winDescent)
                                 : kDefaultEm;
        return int(std::clamp(std::lround(em), 1L, long(kMaxEm)));
    }

    // Line offsets count down from the top of the cell, and fs is pixels per font unit. For a
    // strike it is derived from the cell height, since its ppem is not set.
    static FontMetrics metricsOf(const Sized& s) {
        const Face& f = *s.face;
        FontMetrics m;
        double fs;
        if (s.strike >= 0) {
            const auto& st = f.strikes[std::size_t(s.strike)];
            m.ascent = st.ascent * s.scale;
            m.descent = st.descent * s.scale;
            fs = double(st.cell * s.scale) / double(f.winAscent + f.winDescent);
            m.turnable = false;
        } else {
            fs = double(s.ppem) / f.upem;
            m.ascent = int(std::lround(f.winAscent * fs));
            m.descent = int(std::lround(f.winDescent * fs));
        }
        const int height = std::max(1, m.height());
        if (f.scalable && f.underlineThickness > 0 && std::abs(f.underlinePos) < f.upem) {
            m.underlineThickness = std::max(1, int(std::lround(f.underlineThickness * fs)));
            // FreeType gives the middle of the underline, so half the thickness is taken off to
            // reach its top edge. At 16 ppem and 2048 units, a position of -256 and a thickness of
            // 128 are 2 and 1 pixels, and the line starts round(1.5) = 2 rows below the ascent.
            m.underlineOffset = m.ascent + int(std::lround(-f.underlinePos * fs - f.underlineThickness * fs / 2));
        } else {
            m.underlineThickness = s.scale;
            m.underlineOffset = m.ascent + s.scale;
        }
        // The inner max keeps the upper bound from falling under the lower one, which std::clamp
        // requires, when the cell has no room below the baseline.
        m.underlineOffset = std::clamp(m.underlineOffset, m.ascent, std::max(m.ascent, height - m.underlineThickness));
        if (f.strikeoutSize > 0) {
            m.strikeoutThickness = std::max(1, int(std::lround(f.strikeoutSize * fs)));
            m.strikeoutOffset = m.ascent - int(std::lround(f.strikeoutPos * fs));
        } else {
            m.strikeoutThickness = s.scale;
            m.strikeoutOffset = m.ascent - m.ascent / 3;
        }
        m.strikeoutOffset = std::clamp(m.strikeoutOffset, 0, std::max(0, height - 1));
        return m;
    }

    // Returns the cached entry or makes it. A null face leaves an empty slot under the key, so the
    // next primary() with that key returns null at once. Styles are synthesized where the face
    // itself lacks them.
    Sized* sizedFace(Face* face, int height, bool bold, bool italic, const std::string& key) {
        auto& slot = sizes[key];
        if (slot) return slot.get();
        if (!face) return nullptr;
        auto s = std::make_unique<Sized>();
        s->face = face;
        s->synthBold = bold && !face->bold;
        s->synthItalic = italic && !face->italic;
        if (!face->scalable && !face->strikes.empty())
            chooseStrike(*face, std::clamp(height, -kMaxEm, kMaxEm), *s);
        else
            s->ppem = ppemFor(*face, height);
        s->metrics = metricsOf(*s);
        slot = std::move(s);
        return slot.get();
    }

    Sized* primary(const FontRequest& r) {
        const std::string key = lower(r.name) + '|' + std::to_string(r.height) + (r.bold ? "b" : "") +
                                (r.italic ? "i" : "");
        if (auto it = sizes.find(key); it != sizes.end()) return it->second.get();
        // Nothing else holds a sized face between calls: a client that walks
        // through many names and sizes cannot make the caches grow for ever.
        if (sizes.size() >= 512) sizes.clear();
        if (resolved.size() >= 4096) resolved.clear();
        Face* face = resolveFace(r.name, r.bold, r.italic);
        return sizedFace(face, r.height, r.bold, r.italic, key);
    }

    // The face and glyph that draw a code point: the font's own, else a
    // fallback face at the same character height, else the missing-glyph box.
    std::pair<Sized*, unsigned> glyphFor(Sized& s, char32_t cp) {
        if (const unsigned gi = FT_Get_Char_Index(s.face->ft, cp)) return {&s, gi};
        Face* fb = fallbackFace(cp);
        if (!fb || fb == s.face) return {&s, 0};
        // The \x01 prefix keeps fallback entries apart from those of primary(). They share
        // `sizes`, which is trimmed in primary() and not here, so `s` stays valid while the text
        // is walked.
        const std::string key = "\x01" + fb->family + '|' + std::to_string(s.em()) + (s.synthBold ? "b" : "") +
                                (s.synthItalic ? "i" : "");
        Sized* f = sizedFace(fb, -s.em(), s.synthBold, s.synthItalic, key);
        if (!f) return {&s, 0};
        return {f, FT_Get_Char_Index(fb->ft, cp)};
    }

    // Applies the synthesized styles to a loaded outline.
    static void styleOutline(const Sized& s, FT_GlyphSlot slot, int& advance) {
        if (s.synthItalic) {
            FT_Matrix shear{0x10000, kObliqueShear, 0, 0x10000};
            FT_Outline_Transform(&slot->outline, &shear);
        }
        if (s.synthBold) {
            // Whole pixels, in 64ths: 24 ppem gives 1 pixel, and 60 ppem rounds 2.5 up to 3. The
            // advance grows by the same amount, so the thicker letters keep their gaps.
            const FT_Pos strength = 64 * std::max(1L, std::lround(s.ppem / 24.0));
            FT_Outline_EmboldenXY(&slot->outline, strength, 0);
            advance += int(strength >> 6);
        }
    }

    // Renders on first use and caches. Past about a million runs the cache is emptied whole, which
    // ends references returned earlier, so a caller must finish with one glyph before asking for
    // the next.
    const Glyph& glyph(Sized& s, unsigned gi) {
        if (auto it = s.glyphs.find(gi); it != s.glyphs.end()) return it->second;
        if (s.cachedRuns > (1u << 20)) {
            s.glyphs.clear();
            s.cachedRuns = 0;
        }
        Glyph g = renderUpright(s, gi);
        s.cachedRuns += g.runs.size();
        return s.glyphs.emplace(gi, std::move(g)).first->second;
    }

    // A glyph that cannot be loaded or rendered comes back empty and without advance, and glyph()
    // caches that as well.
    Glyph renderUpright(Sized& s, unsigned gi) {
        selectSize(s);
        FT_Face ft = s.face->ft;
        const FT_Int32 flags = s.strike >= 0 ? FT_LOAD_DEFAULT : FT_LOAD_TARGET_MONO;
        if (FT_Load_Glyph(ft, gi, flags) != 0) return {};
        FT_GlyphSlot slot = ft->glyph;
        int advance = int((slot->advance.x + 32) >> 6);
        Mask m;
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
            styleOutline(s, slot, advance);
            if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return {};
            m = maskOf(lib, slot->bitmap, slot->bitmap_left, slot->bitmap_top);
        } else if (slot->format == FT_GLYPH_FORMAT_BITMAP) {
            m = maskOf(lib, slot->bitmap, slot->bitmap_left, slot->bitmap_top);
            if (s.synthBold) {
                emboldenMask(m);
                ++advance;
            }
            if (s.synthItalic) slantMask(m);
        }
        // Styling comes first, at the strike's own resolution, so the extra bold column and the
        // slant steps are magnified with the rest. Outlines have scale 1.
        scaleMask(m, s.scale);
        return glyphOf(m, advance * s.scale);
    }

    // A glyph turned about its origin at (ox, oy), which need not be a whole pixel.
    void renderTurned(Sized& s, unsigned gi, double ox, double oy, double angle, const InkSink& ink) {
        selectSize(s);
        FT_Face ft = s.face->ft;
        if (FT_Load_Glyph(ft, gi, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO) != 0) return;
        FT_GlyphSlot slot = ft->glyph;
        if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return;
        int advance = 0;
        styleOutline(s, slot, advance);
        // The styles must be in place before the turn, so that slant and weight follow the
        // baseline. The advance is dropped here, as drawText() moves the pen by the upright
        // glyph's.
        const double c = std::cos(angle), sn = std::sin(angle);
        FT_Matrix turn{fixed(c), fixed(-sn), fixed(sn), fixed(c)};
        FT_Outline_Transform(&slot->outline, &turn);
        const double ix = std::floor(ox), iy = std::floor(oy);
        // The fraction of the origin goes into the outline in 64ths, with y negated because
        // FreeType's y grows upwards. An origin of (10.25, 20.75) shifts it by 16 and -48; the
        // whole pixels 10 and 20 are added to the runs below.
        FT_Outline_Translate(&slot->outline, FT_Pos(std::lround((ox - ix) * 64)), -FT_Pos(std::lround((oy - iy) * 64)));
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return;
        Mask m = maskOf(lib, slot->bitmap, slot->bitmap_left, slot->bitmap_top);
        const Glyph g = glyphOf(m, 0);
        for (const Run& r : g.runs)
            ink(std::int64_t(iy) + r.y, std::int64_t(ix) + r.x0, std::int64_t(ix) + r.x1);
    }
};

FontEngine::FontEngine() : impl_(std::make_unique<Impl>()) {}
FontEngine::~FontEngine() = default;

FontEngine& FontEngine::instance() {
    static FontEngine engine;
    return engine;
}

FontMetrics FontEngine::metrics(const FontRequest& font) {
    std::lock_guard lock(impl_->mutex);
    Sized* s = impl_->primary(font);
    return s ? s->metrics : FontMetrics{};
}

// Sums the same cached advances that move the pen in drawText(), so the width is the distance that
// pen travels.
std::int64_t FontEngine::textWidth(const FontRequest& font, std::string_view utf8) {
    std::lock_guard lock(impl_->mutex);
    Sized* s = impl_->primary(font);
    if (!s) return 0;
    std::int64_t width = 0;
    for (char32_t cp : decodeUtf8(utf8)) {
        auto [face, gi] = impl_->glyphFor(*s, cp);
        width += impl_->glyph(*face, gi).advance;
    }
    return width;
}

std::string FontEngine::faceFamily(const FontRequest& font) {
    std::lock_guard lock(impl_->mutex);
    Sized* s = impl_->primary(font);
    return s ? s->face->family : std::string();
}

namespace {

std::optional<FaceFile> fileOf(const Face* face) {
    if (!face || !face->scalable) return std::nullopt;
    return FaceFile{face->path, face->index, face->family, face->bold, face->italic};
}

}  // namespace

std::optional<FaceFile> FontEngine::outlineFace(const std::string& name, bool bold, bool italic) {
    std::lock_guard lock(impl_->mutex);
    // This path does not pass through primary(), so it has to limit `resolved` itself.
    if (impl_->resolved.size() >= 4096) impl_->resolved.clear();
    Face* face = impl_->resolveFace(name, bold, italic);
    // A bitmap-only face may have won by its exact name; fontconfig is then asked for an outline
    // under that name, and at last for sans-serif.
    if (!face || !face->scalable) face = impl_->matchFontconfig(name, bold, italic, 0);
    if (!face || !face->scalable) face = impl_->matchFontconfig("sans-serif", bold, italic, 0);
    return fileOf(face);
}

std::optional<FaceFile> FontEngine::fallbackFace(char32_t cp) {
    std::lock_guard lock(impl_->mutex);
    return fileOf(impl_->fallbackFace(cp));
}

// The lock is held while `ink` runs, so the sink must not call the engine. Glyphs wholly outside
// the clip size are skipped, but the runs of a partly visible one are passed uncut. (x, y) is the
// start of the text's top edge, not of its baseline.
void FontEngine::drawText(const FontRequest& font, std::string_view utf8, std::int64_t x, std::int64_t y,
                          double angle, int clipWidth, int clipHeight, const InkSink& ink) {
    std::lock_guard lock(impl_->mutex);
    Sized* s = impl_->primary(font);
    if (!s) return;
    const bool upright = angle == 0 || !s->metrics.turnable;
    const double rad = angle * std::numbers::pi / 180;
    const double c = std::cos(rad), sn = std::sin(rad);
    // A glyph never reaches farther from its origin than this.
    const double reach = 4.0 * (s->metrics.height() + s->em()) + 4;
    std::int64_t pen = 0;
    for (char32_t cp : decodeUtf8(utf8)) {
        auto [face, gi] = impl_->glyphFor(*s, cp);
        const Glyph& g = impl_->glyph(*face, gi);
        if (upright) {
            const std::int64_t gx = x + pen, by = y + s->metrics.ascent;
            const bool visible = gx + g.maxX > 0 && gx + g.minX < clipWidth && by + g.maxY > 0 && by + g.minY < clipHeight;
            if (visible && !g.runs.empty())
                for (const Run& r : g.runs) ink(by + r.y, gx + r.x0, gx + r.x1);
        } else {
            // The origin moves along the turned baseline; the baseline lies
            // `ascent` below the turned top edge.
            const double u = double(pen), v = s->metrics.ascent;
            // At 90 degrees from (100, 200), with pen 30 and ascent 15, the origin is (115, 170):
            // the text runs upwards and its top faces left.
            const double ox = double(x) + u * c + v * sn, oy = double(y) - u * sn + v * c;
            const bool near = ox > -reach && ox < clipWidth + reach && oy > -reach && oy < clipHeight + reach;
            if (near && !g.runs.empty()) {
                // A fallback face may be bitmap-only even when the requested font can turn; its
                // glyphs are drawn upright at the rounded origin.
                if (face->metrics.turnable)
                    impl_->renderTurned(*face, gi, ox, oy, rad, ink);
                else
                    for (const Run& r : g.runs)
                        ink(std::llround(oy) + r.y, std::llround(ox) + r.x0, std::llround(ox) + r.x1);
            }
        }
        // The pen moves past skipped glyphs as well, so the text after them keeps its place.
        pen += g.advance;
    }
}

}  // namespace gdi
