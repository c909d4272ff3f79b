// The thread's error information record and the object that carries it.
#include <atomic>
#include <string>

#include "platform/ole/Bstr.h"
#include "platform/ole/ComPtr.h"
#include "platform/ole/Guard.h"

namespace {

// A reference-counted error record that is filled through ICreateErrorInfo and read through
// IErrorInfo. Strings are copied in and copied out, so neither side keeps pointers into the
// other's memory.
class ErrorInfoObject final : public IErrorInfo, public ICreateErrorInfo {
public:
    // IUnknown (both bases share one identity: the IErrorInfo side)
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IErrorInfo)
            *ppv = static_cast<IErrorInfo*>(this);
        else if (riid == IID_ICreateErrorInfo)
            *ppv = static_cast<ICreateErrorInfo*>(this);
        else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        // The count is kept in a local because refs_ no longer exists after the delete.
        const ULONG n = --refs_;
        if (n == 0) delete this;
        return n;
    }

    // IErrorInfo
    HRESULT GetGUID(GUID* pGUID) override {
        if (!pGUID) return E_INVALIDARG;
        *pGUID = guid_;
        return S_OK;
    }
    HRESULT GetSource(BSTR* p) override { return give(source_, p); }
    HRESULT GetDescription(BSTR* p) override { return give(description_, p); }
    HRESULT GetHelpFile(BSTR* p) override { return give(helpFile_, p); }
    HRESULT GetHelpContext(ULONG* p) override {
        if (!p) return E_INVALIDARG;
        *p = helpContext_;
        return S_OK;
    }

    // ICreateErrorInfo
    HRESULT SetGUID(REFGUID g) override {
        guid_ = g;
        return S_OK;
    }
    HRESULT SetSource(LPOLESTR s) override { return take(source_, s); }
    HRESULT SetDescription(LPOLESTR s) override { return take(description_, s); }
    HRESULT SetHelpFile(LPOLESTR s) override { return take(helpFile_, s); }
    HRESULT SetHelpContext(ULONG c) override {
        helpContext_ = c;
        return S_OK;
    }

private:
    // Private, so the object can only be destroyed from inside the class, which Release does.
    ~ErrorInfoObject() = default;

    // Hands out a fresh BSTR that the caller must free. An empty string gives a zero-length BSTR
    // and S_OK; a null result means the allocation failed.
    static HRESULT give(const std::u16string& s, BSTR* p) {
        if (!p) return E_INVALIDARG;
        *p = SysAllocStringLen(s.data(), static_cast<std::uint32_t>(s.size()));
        return *p ? S_OK : E_OUTOFMEMORY;
    }
    static HRESULT take(std::u16string& dst, const OLECHAR* s) {
        try {
            // A null pointer clears the field. The copy may throw, and the catch turns that into a
            // return code at the interface boundary.
            dst = s ? std::u16string(s) : std::u16string();
            return S_OK;
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }

    // Starts at 1: that first reference is the one CreateErrorInfo gives to its caller, without an
    // AddRef.
    std::atomic<ULONG> refs_{1};
    GUID guid_ = GUID_NULL;
    std::u16string source_, description_, helpFile_;
    ULONG helpContext_ = 0;
};

// One record per thread, so a failure on one thread never replaces what another is about to read.
thread_local ole::ComPtr<IErrorInfo> tCurrent;

}  // namespace

PIX_API HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo) {
    if (!pperrinfo) return E_INVALIDARG;
    *pperrinfo = nullptr;
    auto* obj = new (std::nothrow) ErrorInfoObject();
    if (!obj) return E_OUTOFMEMORY;
    *pperrinfo = obj;
    return S_OK;
}

PIX_API HRESULT SetErrorInfo(ULONG, IErrorInfo* perrinfo) {
    // Replaces the record held before; passing null empties it.
    tCurrent = ole::ComPtr<IErrorInfo>(perrinfo);
    return S_OK;
}

PIX_API HRESULT GetErrorInfo(ULONG, IErrorInfo** pperrinfo) {
    if (!pperrinfo) return E_INVALIDARG;
    // The record is handed over: the thread no longer holds it.
    *pperrinfo = tCurrent.detach();
    // A second call without a new SetErrorInfo in between finds nothing and returns S_FALSE.
    return *pperrinfo ? S_OK : S_FALSE;
}

namespace ole {

HRESULT reportError(REFIID iid, const char16_t* progId, const char* messageUtf8, HRESULT code) noexcept {
    // Success codes cannot report a failure: E_NOTIMPL is returned as it is, while 5 becomes
    // E_UNEXPECTED.
    const HRESULT result = code < 0 ? code : E_UNEXPECTED;
    try {
        ComPtr<ICreateErrorInfo> create;
        if (FAILED(CreateErrorInfo(create.put()))) return result;
        create->SetGUID(iid);
        // The cast only satisfies the signature; SetSource reads the text and copies it.
        create->SetSource(const_cast<LPOLESTR>(progId));
        // A named local gives SetDescription the writable buffer its parameter type asks for, and
        // it may go away afterwards because the text is copied.
        std::u16string description = toUtf16(messageUtf8 ? messageUtf8 : "");
        create->SetDescription(description.data());
        create->SetHelpContext(0);
        // Published last, so an exception while filling the record never leaves a half-filled one
        // on the thread.
        SetErrorInfo(0, create.query<IErrorInfo>(IID_IErrorInfo).get());
    } catch (...) {
        // Out of memory while reporting: the failure code still goes back.
    }
    return result;
}

}  // namespace ole
