// One Invoke through IDispatch as a script makes it, and what came back.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/ole/Api.h"
#include "platform/ole/Variant.h"

inline VARIANT byRef(VARIANT* target) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BYREF | VT_VARIANT;
    v.pvarVal = target;
    return v;
}

// A variant taken over as it is (by-reference ones own nothing).
inline ole::Variant raw(VARIANT v) { return ole::Variant::adopt(v); }

inline VARIANT missing() { return *ole::Variant::missing().get(); }

// One Invoke: args are given first-to-last, as a script writes them; named
// ones come as (dispid, value) pairs.
struct Call {
    HRESULT hr = S_OK;
    ole::Variant result;
    std::uint32_t argErr = 0xFFFF;
    EXCEPINFO excep{};
    ~Call() {
        SysFreeString(excep.bstrSource);
        SysFreeString(excep.bstrDescription);
        SysFreeString(excep.bstrHelpFile);
    }
};

inline void invoke(Call& c, IDispatch* d, DISPID id, std::uint16_t flags, std::vector<ole::Variant> positional,
            std::vector<std::pair<DISPID, ole::Variant>> named = {}) {
    std::vector<VARIANT> args;
    std::vector<DISPID> names;
    for (auto& [n, v] : named) {
        args.push_back(*v.get());
        names.push_back(n);
    }
    for (auto it = positional.rbegin(); it != positional.rend(); ++it) args.push_back(*it->get());
    DISPPARAMS dp{args.data(), names.data(), static_cast<std::uint32_t>(args.size()),
                  static_cast<std::uint32_t>(names.size())};
    c.hr = d->Invoke(id, IID_IDispatch, LOCALE_USER_DEFAULT, flags, &dp, c.result.get(), &c.excep, &c.argErr);
}
