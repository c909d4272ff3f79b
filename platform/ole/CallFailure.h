// Passing on the failure of a call made on another object through its method
// table, so the caller fails exactly as the callee did: with the description
// the callee left in the thread's error info (which this consumes) and its
// status. A callee that left no description is named by its status.
#pragma once

#include <cstdio>
#include <string>

#include "platform/ole/Api.h"
#include "platform/ole/Bstr.h"
#include "platform/ole/ComPtr.h"
#include "platform/ole/Error.h"

namespace ole {

// The callee's description, or "<what> error XXXXXXXX" (or "Error XXXXXXXX"
// when what is empty) when it left none.
inline std::string failureText(HRESULT hr, const std::string& what = "") {
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.put()) == S_OK && info) {
        Bstr description;
        info->GetDescription(description.out());
        std::string text = description.utf8();
        if (!text.empty()) return text;
    }
    char code[16];
    std::snprintf(code, sizeof code, "%08X", static_cast<unsigned>(hr));
    return (what.empty() ? std::string("Error ") : what + " error ") + code;
}

// Throws the callee's failure again; a success passes.
inline void passOnFailure(HRESULT hr, const std::string& what = "") {
    if (FAILED(hr)) throw Error(failureText(hr, what), hr);
}

}  // namespace ole
