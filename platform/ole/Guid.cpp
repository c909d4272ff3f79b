// GUID text forms and the task allocator.
#include <cstdlib>

#include "platform/ole/Api.h"

namespace {

constexpr char16_t kHex[] = u"0123456789ABCDEF";

// Returns 0 to 15, or -1 for anything else, including the terminator, which is what stops readHex
// at the end of a short string.
int hexValue(char16_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads digits hex digits at s; false on anything else.
bool readHex(LPCOLESTR& s, int digits, std::uint64_t& value) {
    value = 0;
    for (int i = 0; i < digits; ++i) {
        const int v = hexValue(*s);
        if (v < 0) return false;
        // Each digit shifts the earlier ones up by four bits: "1A" gives 1, then 0x1A. The callers
        // here read at most eight digits, well within 64 bits.
        value = value << 4 | static_cast<unsigned>(v);
        ++s;
    }
    return true;
}

bool expect(LPCOLESTR& s, char16_t c) {
    // The position moves only on a match, and the callers never expect a zero character, so
    // parsing cannot run past the terminator.
    if (*s != c) return false;
    ++s;
    return true;
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", any case, nothing after it.
bool parseBraced(LPCOLESTR s, GUID& g) {
    std::uint64_t v;
    if (!expect(s, '{') || !readHex(s, 8, v)) return false;
    g.Data1 = static_cast<std::uint32_t>(v);
    if (!expect(s, '-') || !readHex(s, 4, v)) return false;
    g.Data2 = static_cast<std::uint16_t>(v);
    if (!expect(s, '-') || !readHex(s, 4, v)) return false;
    g.Data3 = static_cast<std::uint16_t>(v);
    if (!expect(s, '-')) return false;
    for (int i = 0; i < 8; ++i) {
        // The first two bytes of Data4 form the fourth group, so the last dash comes before byte
        // 2.
        if (i == 2 && !expect(s, '-')) return false;
        if (!readHex(s, 2, v)) return false;
        g.Data4[i] = static_cast<std::uint8_t>(v);
    }
    return expect(s, '}') && *s == 0;
}

void writeHex(LPOLESTR& p, std::uint64_t v, int digits) {
    // Writes the highest digit first: 0x1A2B with four digits starts with a shift of 12 and yields
    // 1, A, 2, B. Leading zeros are kept.
    for (int i = digits - 1; i >= 0; --i) *p++ = kHex[(v >> (4 * i)) & 0xF];
}

}  // namespace

PIX_API HRESULT StringFromGUID2(REFGUID g, LPOLESTR lpsz, int cchMax) {
    constexpr int kChars = 39;  // with the terminator
    // A buffer that is too small gets nothing written, and the return value is 0. The text takes
    // 38 characters plus the terminator.
    if (!lpsz || cchMax < kChars) return 0;
    LPOLESTR p = lpsz;
    *p++ = '{';
    writeHex(p, g.Data1, 8);
    *p++ = '-';
    writeHex(p, g.Data2, 4);
    *p++ = '-';
    writeHex(p, g.Data3, 4);
    *p++ = '-';
    for (int i = 0; i < 8; ++i) {
        if (i == 2) *p++ = '-';
        writeHex(p, g.Data4[i], 2);
    }
    *p++ = '}';
    *p = 0;
    return kChars;
}

PIX_API HRESULT IIDFromString(LPCOLESTR lpsz, IID* lpiid) {
    if (!lpiid) return E_INVALIDARG;
    if (!lpsz) {
        *lpiid = GUID_NULL;
        return S_OK;
    }
    // Parsed into a local so that the caller's IID is not left half changed by malformed text.
    GUID g;
    if (!parseBraced(lpsz, g)) return E_INVALIDARG;
    *lpiid = g;
    return S_OK;
}

PIX_API HRESULT CLSIDFromString(LPCOLESTR lpsz, CLSID* pclsid) {
    if (!pclsid) return E_INVALIDARG;
    if (!lpsz) {
        *pclsid = GUID_NULL;
        return S_OK;
    }
    GUID g;
    if (parseBraced(lpsz, g)) {
        *pclsid = g;
        return S_OK;
    }
    // Text that opens with a brace was meant as a GUID, so it is reported as malformed; anything
    // else is looked up as a ProgID.
    if (lpsz[0] == '{') return CO_E_CLASSSTRING;
    return CLSIDFromProgID(lpsz, pclsid);
}

// malloc(0) may return null, so one byte is requested instead and null is left to mean failure.
PIX_API void* CoTaskMemAlloc(std::size_t cb) { return std::malloc(cb ? cb : 1); }

PIX_API void CoTaskMemFree(void* pv) { std::free(pv); }
