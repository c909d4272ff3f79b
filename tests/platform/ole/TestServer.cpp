// A tiny in-process server for the activation tests: one class, whose
// objects count themselves so DllCanUnloadNow can answer.
#include <atomic>

#include "platform/ole/Api.h"

PIX_DEFINE_IID(CLSID_TestThing, 0x11111111, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55);

namespace {

// Counts the living objects, so that DllCanUnloadNow can refuse while code of this library may
// still be called.
std::atomic<int> gObjects{0};

class Thing final : public IUnknown {
public:
    Thing() { ++gObjects; }
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid != IID_IUnknown) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = this;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    // The count is kept in a local because the object no longer exists after the delete.
    ULONG Release() override {
        const ULONG n = --refs_;
        if (n == 0) delete this;
        return n;
    }

private:
    // Private, so that an object can only end through Release.
    ~Thing() { --gObjects; }
    std::atomic<ULONG> refs_{0};
};

class Factory final : public IClassFactory {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (riid != IID_IUnknown && riid != IID_IClassFactory) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = this;
        AddRef();
        return S_OK;
    }
    // The factory is static and its counts are fixed, so holding it does not keep the library
    // loaded; only living objects do.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* t = new Thing();
        // The count starts at 0, so this reference keeps the object alive during the query. On
        // success the count goes 1, 2, 1 and the caller owns the rest; when the interface is
        // refused, the Release below deletes the object.
        t->AddRef();
        const HRESULT h = t->QueryInterface(riid, ppv);
        t->Release();
        return h;
    }
    HRESULT LockServer(VARIANT_BOOL) override { return S_OK; }
};

Factory gFactory;

}  // namespace

PIX_API HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (rclsid != CLSID_TestThing) return CLASS_E_CLASSNOTAVAILABLE;
    return gFactory.QueryInterface(riid, ppv);
}

// S_FALSE tells the caller to keep the library for now.
PIX_API HRESULT DllCanUnloadNow() { return gObjects == 0 ? S_OK : S_FALSE; }
