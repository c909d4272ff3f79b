/*
 * Takes a script from a ProgID to a wrapped object. pushNewObject resolves the name with
 * progIdToClass, creates the object through CoCreateInstance and pushes its IDispatch, or pushes
 * an error with the most specific reason it can find. The host's own classes stand in one table,
 * used both to resolve their names and, in hostClassObject, to pick the factory for a CLSID.
 */
#include "host/HostClasses.h"

#include "host/CallFailure.h"
#include "host/DispatchProxy.h"
#include "host/FileSystemObject.h"
#include "host/JsString.h"
#include "host/NativeCall.h"
#include "platform/ole/Api.h"
#include "platform/ole/Bstr.h"
#include "platform/ole/TypeInfo.h"

namespace host {

namespace {

struct HostClass {
    const char16_t* progId;
    CLSID clsid;
    ole::ComPtr<IDispatch> (*make)();
};

const HostClass kHostClasses[] = {
    {u"Scripting.FileSystemObject",
     {0x0D43FE01, 0xF093, 0x11CF, {0x89, 0x40, 0x00, 0xA0, 0xC9, 0x05, 0x42, 0x28}},
     [] { return makeHostObject<FileSystemObject>(); }},
};

// One class object per host class, living as long as the program: its
// references are a formality.
class HostFactory final : public IClassFactory {
public:
    explicit HostFactory(const HostClass& cls) : class_(cls) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *ppv = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // The host's objects cannot become part of an outer object, so a controlling unknown is
        // refused.
        if (outer) return CLASS_E_NOAGGREGATION;
        try {
            return class_.make()->QueryInterface(riid, ppv);  // the caller's is the only reference left
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }
    HRESULT LockServer(VARIANT_BOOL) override { return S_OK; }

private:
    const HostClass& class_;
};

// The object's own description of a failed creation, when it left one.
std::string errorInfoText() {
    ole::ComPtr<IErrorInfo> info;
    // GetErrorInfo answers S_FALSE, which is no failure code, when nothing was left, hence the
    // test against S_OK.
    if (GetErrorInfo(0, info.put()) != S_OK || !info) return {};
    ole::Bstr description;
    info->GetDescription(description.out());
    return description.utf8();
}

}  // namespace

HRESULT hostClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    static HostFactory factories[] = {HostFactory(kHostClasses[0])};
    // The loop below uses one index for both arrays, so each table row needs its factory at the
    // same position; this stops the build if only one of them grows.
    static_assert(std::size(factories) == std::size(kHostClasses));
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    for (std::size_t i = 0; i < std::size(kHostClasses); ++i)
        if (kHostClasses[i].clsid == clsid) return factories[i].QueryInterface(riid, ppv);
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT progIdToClass(const std::u16string& progId, CLSID* clsid) {
    // The host's table comes first, so a registry entry of the same name does not replace a host
    // class.
    for (const HostClass& c : kHostClasses)
        if (ole::namesEqual(c.progId, progId.c_str())) {
            *clsid = c.clsid;
            return S_OK;
        }
    return CLSIDFromProgID(progId.c_str(), clsid);
}

void pushNewObject(duk_context* ctx, duk_idx_t idx) {
    // Duktape also reports symbols as strings, so they need a test of their own.
    if (!duk_is_string(ctx, idx) || duk_is_symbol(ctx, idx))
        throw ScriptError(DUK_ERR_TYPE_ERROR, "ActiveXObject needs a ProgID");
    const std::u16string progId = getUtf16(ctx, idx);
    const std::string progIdUtf8 = ole::toUtf8(progId);
    // Clears any error description left by earlier work, which errorInfoText would otherwise
    // report as the reason for this failure.
    SetErrorInfo(0, nullptr);
    CLSID clsid{};
    ole::ComPtr<IDispatch> disp;
    HRESULT hr = progIdToClass(progId, &clsid);
    if (SUCCEEDED(hr)) hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, disp.putVoid());
    if (FAILED(hr) || !disp) {
        // A creation that reports success without an object still needs a failing code for the
        // script's error.
        if (SUCCEEDED(hr)) hr = E_NOINTERFACE;
        std::string reason = errorInfoText();
        if (reason.empty()) reason = describeHresult(hr, progIdUtf8, 0);
        pushCallFailure(ctx, {hr, kHostSource, "Cannot create object " + progIdUtf8 + ": " + reason});
        throw JsPending{};
    }
    pushDispatch(ctx, std::move(disp), progIdUtf8);
}

}  // namespace host
