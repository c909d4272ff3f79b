// A client of the real library for the Image tests: loads libpixmora.so,
// registers it in the test's own registry file, creates objects by ProgID and
// calls them through IDispatch::Invoke as a script would.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ole/Api.h"
#include "platform/ole/Bstr.h"
#include "platform/ole/ByteArray.h"
#include "platform/ole/Variant.h"

namespace pixtest {

// A failed call: the HRESULT and, for a member's own error, its description.
struct CallError : std::runtime_error {
    HRESULT hr;
    // Taken from the callee's EXCEPINFO, so it stays 0 when the callee fills none in. For a name
    // that cannot be resolved, idOf puts the same value here as in hr.
    HRESULT scode;
    std::string source;
    CallError(HRESULT h, HRESULT sc, std::string src, const std::string& description)
        : std::runtime_error(description), hr(h), scode(sc), source(std::move(src)) {}
};

// The lambda initialises a function-local static, so a success is remembered for the whole
// process. If it throws, the static stays uninitialised and the next Object tries again.
inline void registerLibrary() {
    static bool done = [] {
        std::string path = std::string(PIXMORA_BINARY_DIR) + "/libpixmora.so";
        // The handle is not closed, so the library and the function pointer taken from it stay
        // valid until the process ends.
        void* lib = ::dlopen(path.c_str(), RTLD_NOW);
        if (!lib) throw std::runtime_error(::dlerror());
        auto reg = reinterpret_cast<HRESULT (*)()>(::dlsym(lib, "DllRegisterServer"));
        if (!reg || reg() != S_OK) throw std::runtime_error("DllRegisterServer failed");
        return true;
    }();
    (void)done;
}

// Owns one reference to the object and releases it in the destructor. Copying is deleted because
// two owners would release the same reference twice.
class Object {
public:
    explicit Object(const char* progId) {
        registerLibrary();
        std::u16string name = ole::toUtf16(progId);
        CLSID clsid;
        if (CLSIDFromProgID(name.c_str(), &clsid) != S_OK) throw std::runtime_error("unknown ProgID");
        HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&p_));
        if (hr != S_OK) throw std::runtime_error("CoCreateInstance failed");
    }
    // Takes over the caller's reference without an AddRef, so the caller must not release it as
    // well. A null pointer can be destroyed, but no member may be called on it.
    explicit Object(IDispatch* adopted) : p_(adopted) {}
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    ~Object() {
        if (p_) p_->Release();
    }
    IDispatch* get() const { return p_; }

    // Both flags are passed because a script's obj.Name(args) does not tell a property read from a
    // method call.
    ole::Variant get(const char* name, std::initializer_list<ole::Variant> args = {}) {
        return invoke(name, DISPATCH_PROPERTYGET | DISPATCH_METHOD, args, false);
    }
    ole::Variant call(const char* name, std::initializer_list<ole::Variant> args = {}) {
        return invoke(name, DISPATCH_METHOD, args, false);
    }
    // put(name, {index..., value})
    void put(const char* name, std::initializer_list<ole::Variant> indexAndValue) {
        invoke(name, DISPATCH_PROPERTYPUT, indexAndValue, true);
    }
    std::int32_t getInt(const char* name, std::initializer_list<ole::Variant> args = {}) {
        return get(name, args).changedTo(VT_I4).get()->lVal;
    }

private:
    DISPID idOf(const char* name) {
        std::u16string n = ole::toUtf16(name);
        LPOLESTR names[] = {n.data()};
        DISPID id;
        HRESULT hr = p_->GetIDsOfNames(IID_IUnknown /*ignored*/, names, 1, 0, &id);
        if (hr != S_OK) throw CallError(hr, hr, "", std::string("unknown name ") + name);
        return id;
    }
    ole::Variant invoke(const char* name, std::uint16_t flags, std::initializer_list<ole::Variant> args, bool put) {
        DISPID id = idOf(name);
        std::vector<VARIANT> rev;
        // DISPPARAMS wants the arguments last first: put("Pixel", {x, y, c}) becomes c, y, x. The
        // value thus lands at index 0, where the one named argument, DISPID_PROPERTYPUT, must be.
        // These are shallow copies whose strings and arrays still belong to args, so they are not
        // cleared here.
        for (auto it = args.end(); it != args.begin();) rev.push_back(*(--it)->get());
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS dp{rev.data(), put ? &named : nullptr, static_cast<std::uint32_t>(rev.size()), put ? 1u : 0u};
        VARIANT result;
        VariantInit(&result);
        EXCEPINFO ei{};
        std::uint32_t argErr = 0;
        HRESULT hr = p_->Invoke(id, GUID_NULL, 0, flags, &dp, put ? nullptr : &result, &ei, &argErr);
        if (hr != S_OK) {
            // The texts are copied before their BSTRs are freed. Fields the callee left alone are
            // null from the zeroed struct, which SysFreeString accepts.
            std::string desc = ei.bstrDescription ? ole::toUtf8(ei.bstrDescription) : "";
            std::string src = ei.bstrSource ? ole::toUtf8(ei.bstrSource) : "";
            SysFreeString(ei.bstrDescription);
            SysFreeString(ei.bstrSource);
            SysFreeString(ei.bstrHelpFile);
            throw CallError(hr, ei.scode, src, desc);
        }
        return ole::Variant::adopt(result);
    }
    IDispatch* p_ = nullptr;
};

// The message of a failing call, or "(no error)".
template <class F>
std::string failure(F&& f) {
    // Only CallError is turned into text; a std::runtime_error from loading the library or
    // creating an object still reaches the test.
    try {
        f();
    } catch (const CallError& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace pixtest
