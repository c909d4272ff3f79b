/*
 * Converts text between the engine's byte strings, UTF-16 and UTF-8, with UTF-16 as the middle
 * form. Reading from the stack goes through engineToUtf16 and, for UTF-8, on to ole::toUtf8;
 * pushing ends in the engine form that utf16ToEngine writes. No state is kept between calls, and
 * malformed engine bytes yield replacement characters instead of an error.
 */
#include "host/JsString.h"

#include "platform/ole/Bstr.h"

namespace host {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one sequence of the engine's extended UTF-8 starting at s[i];
// advances i. Lone surrogates come back as they are.
char32_t decodeOne(std::string_view s, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(s[i]);
    int extra = 0;
    char32_t cp = 0;
    if (lead < 0x80) {
        ++i;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        cp = lead & 0x07;
    } else {
        ++i;
        return kReplacement;
    }
    // i + extra is the index of the last byte needed, so E2 82 at the end of the text gives one
    // U+FFFD and ends decoding.
    if (i + extra >= s.size()) {  // cut short by the end of the text
        i = s.size();
        return kReplacement;
    }
    for (int k = 1; k <= extra; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) {
            // Stops at the offending byte without consuming it, since it may start the next
            // character: E2 41 gives U+FFFD, then A.
            i += k;
            return kReplacement;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    i += extra + 1;
    return cp > 0x10FFFF ? kReplacement : cp;
}

void appendUnit(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        // Surrogates land here too: 0xD83D becomes ED A0 BD. The caller passes 16-bit units, so
        // three bytes are enough.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::u16string engineToUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const char32_t cp = decodeOne(s, i);
        // U+1F600 leaves v = 0xF600, which gives D83D and DE00.
        if (cp > 0xFFFF) {
            const char32_t v = cp - 0x10000;
            out += static_cast<char16_t>(0xD800 + (v >> 10));
            out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string utf16ToEngine(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char16_t unit : text) appendUnit(out, unit);
    return out;
}

std::string utf8ToEngine(std::string_view utf8) {
    // Pure ASCII is the same in both forms, so this scan saves it the trip through UTF-16.
    for (char c : utf8)
        if (static_cast<unsigned char>(c) >= 0x80) return utf16ToEngine(ole::toUtf16(utf8));
    return std::string(utf8);
}

std::u16string getUtf16(duk_context* ctx, duk_idx_t idx) {
    duk_size_t n = 0;
    const char* p = duk_get_lstring(ctx, idx, &n);
    // Passing the length keeps text that follows an embedded zero.
    return p ? engineToUtf16({p, n}) : std::u16string();
}

std::string getUtf8(duk_context* ctx, duk_idx_t idx) { return ole::toUtf8(getUtf16(ctx, idx)); }

void pushUtf16(duk_context* ctx, std::u16string_view text) {
    const std::string bytes = utf16ToEngine(text);
    duk_push_lstring(ctx, bytes.data(), bytes.size());
}

void pushUtf8(duk_context* ctx, std::string_view utf8) {
    const std::string bytes = utf8ToEngine(utf8);
    duk_push_lstring(ctx, bytes.data(), bytes.size());
}

}  // namespace host
