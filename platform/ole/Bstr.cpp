// BSTR allocation (the Sys* family) and the UTF-8 <-> UTF-16 conversions.
//
// A BSTR points just past a 4-byte byte length and is followed by a zero
// character, so it can be read as a plain zero-terminated string as well.
#include "platform/ole/Bstr.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "platform/ole/Error.h"

namespace {

// Larger strings are refused: the byte length must fit the 32-bit prefix with
// room to spare for the terminator.
constexpr std::uint32_t kMaxBytes = 0x7FFFFFF0u;

// Makes the single block behind a BSTR and returns the address of its text, or null when the size
// is over the limit or malloc fails. Four bytes of text take 11: prefix 4, the text, three zero
// bytes. A null src gives zeroed text of that length.
BSTR allocBytes(const void* src, std::uint32_t bytes) {
    if (bytes > kMaxBytes) return nullptr;
    // prefix + text + a zero OLECHAR (+1 so an odd byte length still ends in two zero bytes)
    auto* block = static_cast<char*>(std::malloc(sizeof(std::uint32_t) + bytes + 3));
    if (!block) return nullptr;
    std::memcpy(block, &bytes, sizeof bytes);
    char* text = block + sizeof(std::uint32_t);
    if (src)
        std::memcpy(text, src, bytes);
    else
        std::memset(text, 0, bytes);
    text[bytes] = text[bytes + 1] = text[bytes + 2] = 0;
    return reinterpret_cast<BSTR>(text);
}

std::uint32_t zeroTerminatedLength(const OLECHAR* s) {
    std::size_t n = 0;
    while (s[n]) ++n;
    // An overlong count becomes kMaxBytes, which is above the kMaxBytes / 2 characters
    // SysAllocStringLen accepts, so the string is refused rather than cut short by the narrowing
    // cast.
    return n > kMaxBytes / 2 ? kMaxBytes : static_cast<std::uint32_t>(n);
}

constexpr char32_t kReplacement = 0xFFFD;

// Expects a code point up to U+10FFFF that is no surrogate; toUtf8 replaces lone ones first.
// U+20AC takes the three-byte branch and becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void appendUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        // U+1F600 leaves 0xF600: the upper ten bits, 0x3D, give D83D and the lower ten, 0x200,
        // give DE00.
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
}

// Decodes one UTF-8 sequence at s[i]; a malformed one yields U+FFFD and
// consumes its longest valid prefix (at least one byte), as Unicode advises.
char32_t decodeUtf8(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i++]);
    if (b0 < 0x80) return b0;
    int extra;
    char32_t c;
    // The range allowed for the next byte. Some lead bytes narrow it for the first continuation
    // byte: E0 and F0 raise lo to keep out overlong forms.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        extra = 1, c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        extra = 2, c = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        extra = 3, c = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
        // Lands here for stray continuation bytes, for C0 and C1, which could only start overlong
        // forms, and for F5 and above.
        return kReplacement;
    }
    for (int k = 0; k < extra; ++k) {
        if (i >= s.size()) return kReplacement;
        const auto b = static_cast<unsigned char>(s[i]);
        // The offending byte is not consumed, so it starts the next sequence: E2 82 41 gives
        // U+FFFD and then 'A'.
        if (b < lo || b > hi) return kReplacement;
        // The narrowed range applies to the first continuation byte only.
        lo = 0x80, hi = 0xBF;
        c = (c << 6) | (b & 0x3F);
        ++i;
    }
    return c;
}

}  // namespace

// ---------------------------------------------------------------------------
// C entry points

PIX_API BSTR SysAllocString(const OLECHAR* psz) {
    if (!psz) return nullptr;
    return SysAllocStringLen(psz, zeroTerminatedLength(psz));
}

PIX_API BSTR SysAllocStringLen(const OLECHAR* pch, std::uint32_t cch) {
    // Checked before doubling, which could wrap in 32 bits: 0x80000000 characters would become 0
    // bytes.
    if (cch > kMaxBytes / 2) return nullptr;
    return allocBytes(pch, cch * 2);
}

// The length is in bytes and may be odd; the bytes are stored without conversion.
PIX_API BSTR SysAllocStringByteLen(const char* psz, std::uint32_t len) { return allocBytes(psz, len); }

PIX_API int SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, std::uint32_t len) {
    if (!pbstr) return 0;
    // The new text may lie inside the old string: copy before freeing.
    BSTR fresh = SysAllocStringLen(psz, len);
    // On failure the old string stays in place and still belongs to the caller.
    if (!fresh) return 0;
    SysFreeString(*pbstr);
    *pbstr = fresh;
    return 1;
}

PIX_API int SysReAllocString(BSTR* pbstr, const OLECHAR* psz) {
    if (!pbstr) return 0;
    // A null text counts as success and leaves a null BSTR, unlike an empty text, which allocates
    // one of length 0.
    if (!psz) {
        SysFreeString(*pbstr);
        *pbstr = nullptr;
        return 1;
    }
    return SysReAllocStringLen(pbstr, psz, zeroTerminatedLength(psz));
}

PIX_API void SysFreeString(BSTR bstr) {
    // The malloc block starts at the length prefix, so the pointer must have come from this
    // allocator.
    if (bstr) std::free(reinterpret_cast<char*>(bstr) - sizeof(std::uint32_t));
}

PIX_API std::uint32_t SysStringByteLen(BSTR bstr) {
    if (!bstr) return 0;
    std::uint32_t bytes;
    std::memcpy(&bytes, reinterpret_cast<const char*>(bstr) - sizeof bytes, sizeof bytes);
    return bytes;
}

// An odd byte length rounds down: 5 bytes count as 2 characters.
PIX_API std::uint32_t SysStringLen(BSTR bstr) { return SysStringByteLen(bstr) / 2; }

// ---------------------------------------------------------------------------
// C++ helpers

namespace ole {

std::string toUtf8(const OLECHAR* text, std::size_t length) {
    std::string out;
    if (!text) return out;
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // Reverses appendUtf16: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. The
            // extra ++i skips the low half.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;  // lone surrogate
        }
        appendUtf8(out, c);
    }
    return out;
}

std::string toUtf8(std::u16string_view text) { return toUtf8(text.data(), text.size()); }

// The length comes from the prefix, so embedded zeros survive and a null BSTR gives "".
std::string toUtf8(BSTR text) { return toUtf8(text, SysStringLen(text)); }

std::string fileNameOf(BSTR text, bool forWriting) {
    std::string name = toUtf8(text);
    // A C file call would stop at an embedded zero and use a shorter name, so such a name throws,
    // with the zeros shown as '?' in the message.
    if (name.find('\0') == std::string::npos) return name;
    std::replace(name.begin(), name.end(), '\0', '?');
    throw Error((forWriting ? "Cannot create file " : "Cannot open file ") + name);
}

std::u16string toUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    // decodeUtf8 advances i by at least one byte, so the loop needs no step of its own.
    for (std::size_t i = 0; i < utf8.size();) appendUtf16(out, decodeUtf8(utf8, i));
    return out;
}

BSTR allocBstr(std::u16string_view text) {
    // Tested on the full size, before the cast to 32 bits could drop its upper part. Failures
    // throw here, where the C functions return null.
    if (text.size() > kMaxBytes / 2) throw std::bad_alloc();
    BSTR b = SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()));
    if (!b) throw std::bad_alloc();
    return b;
}

BSTR allocBstr(std::string_view utf8) { return allocBstr(std::u16string_view(toUtf16(utf8))); }

// ---------------------------------------------------------------------------
// Bstr

Bstr::Bstr(std::string_view utf8) : s_(allocBstr(utf8)) {}
Bstr::Bstr(std::u16string_view text) : s_(allocBstr(text)) {}
// A null string stays null in the copy instead of turning into an empty one.
Bstr::Bstr(const Bstr& other) : s_(other.s_ ? allocBstr(other.view()) : nullptr) {}
Bstr::Bstr(Bstr&& other) noexcept : s_(std::exchange(other.s_, nullptr)) {}

Bstr& Bstr::operator=(const Bstr& other) {
    // The copy is made first, so if the allocation throws, this object keeps its old text.
    if (this != &other) *this = Bstr(other);
    return *this;
}

Bstr& Bstr::operator=(Bstr&& other) noexcept {
    // Without this test a self-move would free the text in reset() and end up null.
    if (this != &other) {
        reset();
        s_ = std::exchange(other.s_, nullptr);
    }
    return *this;
}

Bstr::~Bstr() { reset(); }

// Takes the BSTR over without copying; the destructor will free it, so the caller must not.
Bstr Bstr::adopt(BSTR owned) noexcept {
    Bstr b;
    b.s_ = owned;
    return b;
}

BSTR* Bstr::out() noexcept {
    // Frees the old text first, because a callee that writes through the pointer would otherwise
    // leak it.
    reset();
    return &s_;
}

// The caller now has to free the result with SysFreeString.
BSTR Bstr::release() noexcept { return std::exchange(s_, nullptr); }

// The member is null after this, so a second reset or the destructor frees nothing twice.
void Bstr::reset() noexcept { SysFreeString(std::exchange(s_, nullptr)); }

}  // namespace ole
