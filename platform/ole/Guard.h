// The trap around every member body: no exception ever crosses the ABI.
#pragma once

#include <exception>
#include <new>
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
        return reportError(iid, progId, e.what(), E_UNEXPECTED);
    } catch (...) {
        return reportError(iid, progId, "Unexpected error", E_UNEXPECTED);
    }
}

}  // namespace ole
