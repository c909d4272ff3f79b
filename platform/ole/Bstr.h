// BSTR ownership and the UTF-8 <-> UTF-16 conversions every layer uses at the
// automation boundary. Text inside the system is UTF-8; BSTRs are UTF-16.
// Malformed input in either direction becomes U+FFFD, never an error.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/ole/Api.h"
#include "platform/ole/Export.h"

namespace ole {

PIX_EXPORT std::string toUtf8(const OLECHAR* text, std::size_t length);
PIX_EXPORT std::string toUtf8(std::u16string_view text);
// The whole BSTR, embedded zeros included (its stored length); null gives "".
PIX_EXPORT std::string toUtf8(BSTR text);
// A zero-terminated string that need not be a BSTR (a literal, a LPCOLESTR
// argument); null gives "". Kept apart so that a literal never reads as a BSTR.
inline std::string toUtf8(const OLECHAR* zeroTerminated) {
    return zeroTerminated ? toUtf8(std::u16string_view(zeroTerminated)) : std::string();
}
// A file name argument: a name with a NUL inside would name a different,
// shorter file, so it is refused with the failure of the file it would have
// opened ("Cannot open file %s") or created ("Cannot create file %s"), the NUL
// shown as "?".
PIX_EXPORT std::string fileNameOf(BSTR text, bool forWriting);
PIX_EXPORT std::u16string toUtf16(std::string_view utf8);
// A new BSTR holding the text; throws std::bad_alloc when memory runs out.
PIX_EXPORT BSTR allocBstr(std::string_view utf8);
PIX_EXPORT BSTR allocBstr(std::u16string_view text);

// Owns one BSTR (or none: null is the empty string, as automation treats it).
class PIX_EXPORT Bstr {
public:
    Bstr() noexcept = default;
    explicit Bstr(std::string_view utf8);
    explicit Bstr(std::u16string_view text);
    Bstr(const Bstr& other);
    Bstr(Bstr&& other) noexcept;
    Bstr& operator=(const Bstr& other);
    Bstr& operator=(Bstr&& other) noexcept;
    ~Bstr();

    // Takes over a BSTR someone else allocated.
    static Bstr adopt(BSTR owned) noexcept;

    BSTR get() const noexcept { return s_; }
    // Frees the held string and hands out the slot for an [out] BSTR* argument.
    BSTR* out() noexcept;
    // Gives up ownership; the caller frees the result.
    BSTR release() noexcept;
    void reset() noexcept;

    std::uint32_t length() const noexcept { return SysStringLen(s_); }
    bool empty() const noexcept { return length() == 0; }
    std::string utf8() const { return toUtf8(s_); }
    std::u16string_view view() const noexcept { return {s_ ? s_ : u"", length()}; }

private:
    BSTR s_ = nullptr;
};

}  // namespace ole
