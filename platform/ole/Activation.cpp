// Class activation: the class table of the servers already loaded first
// (platform/ole/ClassTable.h), then the registry store: ProgID -> CLSID -> the
// library named under InprocServer32, loaded once per path, asked for its
// class object.
#include <dlfcn.h>

#include <map>
#include <mutex>
#include <string>

#include "platform/ole/Bstr.h"
#include "platform/ole/ClassTable.h"
#include "platform/ole/ComPtr.h"
#include "platform/ole/Error.h"
#include "platform/ole/Guard.h"
#include "platform/ole/Registry.h"

namespace {

using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);
using CanUnloadNowFn = HRESULT (*)();

struct Library {
    void* handle;
    GetClassObjectFn getClassObject;
    CanUnloadNowFn canUnloadNow;  // may be missing: such a library stays loaded
};

// Recursive: a library's DllGetClassObject may itself activate other classes.
std::recursive_mutex gLock;
std::map<std::string, Library> gLibraries;

// The registry failure also becomes the thread's error info, so a client can
// tell a corrupt store from an unregistered class.
HRESULT registryFailure(const ole::Error& e) {
    return ole::reportError(GUID_NULL, u"Pixmora Runtime", e.what(), E_FAIL);
}

std::string guidText(REFGUID g) {
    OLECHAR buf[40];
    StringFromGUID2(g, buf, 40);
    return ole::toUtf8(buf, 38);
}

// Under AddressSanitizer a library stays mapped after its last dlclose: leak
// reports are made at exit, and frames of an unmapped library (and of the
// libraries it alone pulled in) can be neither named nor suppressed.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kKeepMapped = RTLD_NODELETE;
#else
constexpr int kKeepMapped = 0;
#endif

HRESULT loadLibrary(const std::string& path, Library& out) {
    if (const auto it = gLibraries.find(path); it != gLibraries.end()) {
        out = it->second;
        return S_OK;
    }
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | kKeepMapped);
    if (!handle) {
        const char* why = dlerror();
        return ole::reportError(GUID_NULL, u"Pixmora Runtime",
                                ("Cannot load " + path + ": " + (why ? why : "unknown error")).c_str(),
                                CO_E_DLLNOTFOUND);
    }
    auto get = reinterpret_cast<GetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
    if (!get) {
        dlclose(handle);
        return CO_E_ERRORINDLL;
    }
    Library lib{handle, get, reinterpret_cast<CanUnloadNowFn>(dlsym(handle, "DllCanUnloadNow"))};
    gLibraries.emplace(path, lib);
    out = lib;
    return S_OK;
}

}  // namespace

PIX_API HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* lpclsid) {
    if (!lpszProgID || !lpclsid) return E_INVALIDARG;
    *lpclsid = GUID_NULL;
    const std::string progId = ole::toUtf8(std::u16string_view(lpszProgID));
    if (progId.empty() || progId.find('\\') != std::string::npos) return CO_E_CLASSSTRING;
    try {
        const auto text = ole::readRegistryValue(progId + "\\Clsid", "");
        if (!text) return CO_E_CLASSSTRING;
        const std::u16string wide = ole::toUtf16(*text);
        return FAILED(IIDFromString(wide.c_str(), lpclsid)) ? CO_E_CLASSSTRING : S_OK;
    } catch (const ole::Error& e) {
        return registryFailure(e);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

PIX_API HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID) {
    if (!lplpszProgID) return E_INVALIDARG;
    *lplpszProgID = nullptr;
    try {
        const auto text = ole::readRegistryValue("CLSID\\" + guidText(clsid) + "\\ProgID", "");
        if (!text) return REGDB_E_CLASSNOTREG;
        const std::u16string wide = ole::toUtf16(*text);
        auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(OLECHAR)));
        if (!out) return E_OUTOFMEMORY;
        std::char_traits<char16_t>::copy(out, wide.c_str(), wide.size() + 1);
        *lplpszProgID = out;
        return S_OK;
    } catch (const ole::Error& e) {
        return registryFailure(e);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

PIX_API HRESULT CoGetClassObject(REFCLSID rclsid, std::uint32_t dwClsContext, void*, REFIID riid, void** ppv) {
    if (!ppv) return E_INVALIDARG;
    *ppv = nullptr;
    if (!(dwClsContext & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;  // only in-process servers exist here
    if (const HRESULT h = ole::offeredClassObject(rclsid, riid, ppv); h != CLASS_E_CLASSNOTAVAILABLE) return h;
    std::string path;
    try {
        const auto text = ole::readRegistryValue("CLSID\\" + guidText(rclsid) + "\\InprocServer32", "");
        if (!text) return REGDB_E_CLASSNOTREG;
        path = *text;
    } catch (const ole::Error& e) {
        return registryFailure(e);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    if (path.empty()) return CO_E_DLLNOTFOUND;
    std::lock_guard<std::recursive_mutex> hold(gLock);
    Library lib{};
    if (const HRESULT h = loadLibrary(path, lib); FAILED(h)) return h;
    return lib.getClassObject(rclsid, riid, ppv);
}

PIX_API HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, std::uint32_t dwClsContext, REFIID riid,
                                 void** ppv) {
    if (!ppv) return E_INVALIDARG;
    *ppv = nullptr;
    ole::ComPtr<IClassFactory> factory;
    const HRESULT h = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory, factory.putVoid());
    if (FAILED(h)) return h;
    if (!factory) return E_NOINTERFACE;
    return factory->CreateInstance(pUnkOuter, riid, ppv);
}

PIX_API void CoFreeUnusedLibraries() {
    std::lock_guard<std::recursive_mutex> hold(gLock);
    for (auto it = gLibraries.begin(); it != gLibraries.end();) {
        if (it->second.canUnloadNow && it->second.canUnloadNow() == S_OK) {
            dlclose(it->second.handle);
            it = gLibraries.erase(it);
        } else {
            ++it;
        }
    }
}
