// The trap around every member body: no exception ever crosses the ABI.
#pragma once

#include <cstdio>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>

#include "platform/ole/Api.h"
#include "platform/ole/Error.h"
#include "platform/ole/Export.h"

namespace ole {

// Sets the thread's error info (GUID = iid, source = progId, description =
// message, help context 0) and returns what the member returns: code when it
// is a failure code, E_UNEXPECTED otherwise. Never throws.
PIX_EXPORT HRESULT reportError(REFIID iid, const char16_t* progId, const char* messageUtf8,
                               HRESULT code) noexcept;

// The description a client reads for an exception: the system's own message
// for its error type, and one of the system's texts for anything the C++
// library throws, whose own wording (names of its classes and functions)
// means nothing to a client and never reaches one.
inline std::string clientMessage(const std::exception& e) {
    if (const auto* own = dynamic_cast<const Error*>(&e)) return own->what();
    if (dynamic_cast<const std::bad_alloc*>(&e) || dynamic_cast<const std::length_error*>(&e))
        return "Out of system resources";
    if (const auto* io = dynamic_cast<const std::system_error*>(&e)) {
        // Streams and the file system: the operating system's error number.
        const std::error_code& code = io->code();
        const bool system = code.category() == std::system_category() || code.category() == std::generic_category();
        char text[32];
        std::snprintf(text, sizeof text, "I/O error %d", system ? code.value() : 0);
        return text;
    }
    return "Unexpected error";
}

// Runs body; on success S_OK (or the HRESULT the body returns, if it returns
// one), otherwise the error reported as above.
template <class F>
HRESULT guard(REFIID iid, const char16_t* progId, F&& body) noexcept {
    try {
        if constexpr (std::is_same_v<std::invoke_result_t<F>, HRESULT>) {
            return std::forward<F>(body)();
        } else {
            std::forward<F>(body)();
            return S_OK;
        }
    } catch (const Error& e) {
        return reportError(iid, progId, e.what(), e.code());
    } catch (const std::bad_alloc&) {
        return reportError(iid, progId, "Out of system resources", E_UNEXPECTED);
    } catch (const std::exception& e) {
        return reportError(iid, progId, clientMessage(e).c_str(), E_UNEXPECTED);
    } catch (...) {
        return reportError(iid, progId, "Unexpected error", E_UNEXPECTED);
    }
}

}  // namespace ole
