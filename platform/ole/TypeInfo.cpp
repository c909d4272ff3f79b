/*
 * Serves ITypeInfo from an InterfaceDesc: createTypeInfo wraps a description in an object that
 * answers queries about attributes, functions, names and help text straight from it, and passes
 * name lookup and calls on to dispGetIDsOfNames and dispInvoke. The object keeps a reference to
 * the description, not a copy, so the description must outlive it. The free functions beside it
 * compare names without regard to case, turn a parameter's default into a VARIANT, and find a
 * coclass or interface in a library by its id.
 */
#include "platform/ole/TypeInfo.h"

#include <atomic>
#include <new>

#include "platform/ole/Dispatch.h"
#include "platform/ole/RefCounted.h"

namespace ole {
namespace {

// Case folding for names: ASCII and Latin-1 letters.
char16_t fold(char16_t c) noexcept {
    if (c >= u'A' && c <= u'Z') return c + 32;
    // 0xD7 is the multiplication sign, not a letter, so it stays as it is; 0xC9 folds to 0xE9.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    return c;
}

// Several entries may carry the same memid, as a property's getter and setter do; the first in
// table order wins.
const FuncDesc* firstWithId(const InterfaceDesc& d, MEMBERID memid) noexcept {
    for (std::uint16_t i = 0; i < d.cFuncs; ++i)
        if (d.funcs[i].memid == memid) return &d.funcs[i];
    return nullptr;
}

HRESULT putString(BSTR* out, const char16_t* text) noexcept {
    if (!out) return S_OK;
    *out = nullptr;
    if (!text) return S_OK;
    *out = SysAllocString(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}

class TypeInfo final : public RefCounted<ITypeInfo, IID_ITypeInfo> {
public:
    explicit TypeInfo(const InterfaceDesc& d) noexcept : d_(d) {
        attr_ = TYPEATTR{};
        attr_.guid = *d.iid;
        attr_.lcid = d.library ? d.library->lcid : 0;
        attr_.typekind = TKIND_DISPATCH;
        attr_.cFuncs = d.cFuncs;
        attr_.cImplTypes = 1;
        // Seven slots come from IUnknown (3) and IDispatch (4), then one for each function: with 3
        // functions and 8-byte pointers, 80.
        attr_.cbSizeVft = static_cast<std::uint16_t>((7 + d.cFuncs) * sizeof(void*));
        attr_.wTypeFlags = d.flags;
        attr_.wMajorVerNum = d.majorVersion;
        attr_.wMinorVerNum = d.minorVersion;
    }

    // Hands out a pointer to the object's own attr_, valid while the TypeInfo lives; that is why
    // ReleaseTypeAttr frees nothing.
    HRESULT GetTypeAttr(TYPEATTR** ppTypeAttr) override {
        if (!ppTypeAttr) return E_POINTER;
        *ppTypeAttr = &attr_;
        return S_OK;
    }
    HRESULT GetFuncDesc(std::uint32_t index, const FuncDesc** ppFuncDesc) override {
        if (!ppFuncDesc) return E_POINTER;
        *ppFuncDesc = nullptr;
        if (index >= d_.cFuncs) return TYPE_E_ELEMENTNOTFOUND;
        *ppFuncDesc = &d_.funcs[index];
        return S_OK;
    }
    HRESULT GetNames(MEMBERID memid, BSTR* names, std::uint32_t cMaxNames, std::uint32_t* pcNames) override {
        if (!pcNames || (cMaxNames && !names)) return E_POINTER;
        *pcNames = 0;
        const FuncDesc* f = firstWithId(d_, memid);
        if (!f) return TYPE_E_ELEMENTNOTFOUND;
        std::uint32_t n = 0;
        // k = -1 stands for the function's own name and 0 upward for its parameters. With two
        // parameters and cMaxNames 2, the caller gets the function name and the first parameter.
        for (std::int32_t k = -1; k < f->cArgs && n < cMaxNames; ++k) {
            const HRESULT hr = putString(&names[n], k < 0 ? f->name : f->params[k].name);
            // On failure the strings already made are freed and *pcNames stays 0, so the caller
            // owns none of them.
            if (FAILED(hr)) {
                while (n) SysFreeString(names[--n]);
                return hr;
            }
            ++n;
        }
        *pcNames = n;
        return S_OK;
    }
    HRESULT GetIDsOfNames(LPOLESTR* names, std::uint32_t count, MEMBERID* ids) override {
        return dispGetIDsOfNames(d_, names, count, ids);
    }
    HRESULT Invoke(void* instance, MEMBERID memid, std::uint16_t flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excepInfo, std::uint32_t* argErr) override {
        // instance carries no type, so it must really be an IDispatch pointer for the cast to
        // hold.
        if (!instance) return E_INVALIDARG;
        return dispInvoke(d_, static_cast<IDispatch*>(instance), memid, flags, params, result, excepInfo, argErr);
    }
    HRESULT GetDocumentation(MEMBERID memid, BSTR* name, BSTR* doc, ULONG* helpContext, BSTR* helpFile) override {
        const char16_t* n = d_.name;
        const char16_t* h = d_.helpString;
        if (memid != MEMBERID_NIL) {
            const FuncDesc* f = firstWithId(d_, memid);
            if (!f) return TYPE_E_ELEMENTNOTFOUND;
            n = f->name;
            h = f->helpString;
        }
        if (helpContext) *helpContext = 0;
        putString(helpFile, nullptr);
        HRESULT hr = putString(name, n);
        if (SUCCEEDED(hr)) hr = putString(doc, h);
        // If doc cannot be allocated the name is taken back, so the caller has nothing to free
        // after an error.
        if (FAILED(hr) && name) {
            SysFreeString(*name);
            *name = nullptr;
        }
        return hr;
    }
    void ReleaseTypeAttr(TYPEATTR*) override {}

private:
    ~TypeInfo() = default;

    const InterfaceDesc& d_;
    TYPEATTR attr_;
};

}  // namespace

bool namesEqual(const char16_t* a, const char16_t* b) noexcept {
    if (!a || !b) return false;
    for (; *a && *b; ++a, ++b)
        if (fold(*a) != fold(*b)) return false;
    // Both must end together: "Get" against "GetAll" stops with 0 on one side and A on the other.
    return *a == *b;
}

HRESULT copyDefault(const ParamDesc& p, VARIANT* out) noexcept {
    VariantInit(out);
    const DefaultValue& d = p.defaultValue;
    out->vt = d.vt;
    switch (d.vt) {
        case VT_EMPTY: break;
        case VT_I1: out->cVal = static_cast<char>(d.integer); break;
        case VT_UI1: out->bVal = static_cast<std::uint8_t>(d.integer); break;
        case VT_I2: out->iVal = static_cast<std::int16_t>(d.integer); break;
        case VT_UI2: out->uiVal = static_cast<std::uint16_t>(d.integer); break;
        case VT_I4: out->lVal = static_cast<std::int32_t>(d.integer); break;
        case VT_UI4: out->ulVal = static_cast<std::uint32_t>(d.integer); break;
        case VT_BOOL: out->boolVal = static_cast<VARIANT_BOOL>(d.integer); break;
        case VT_CY: out->cyVal.int64 = d.integer; break;
        case VT_R4: out->fltVal = static_cast<float>(d.real); break;
        case VT_R8: out->dblVal = d.real; break;
        case VT_BSTR:
            out->bstrVal = SysAllocString(d.text ? d.text : u"");
            if (!out->bstrVal) {
                // The type is reset so that out is a valid empty variant after the error.
                out->vt = VT_EMPTY;
                return E_OUTOFMEMORY;
            }
            break;
        default: out->vt = VT_EMPTY; return DISP_E_BADVARTYPE;
    }
    return S_OK;
}

const CoclassDesc* findCoclass(const LibraryDesc& lib, REFCLSID clsid) noexcept {
    for (std::uint16_t i = 0; i < lib.cCoclasses; ++i)
        if (*lib.coclasses[i]->clsid == clsid) return lib.coclasses[i];
    return nullptr;
}

const InterfaceDesc* findInterface(const LibraryDesc& lib, REFIID iid) noexcept {
    for (std::uint16_t i = 0; i < lib.cInterfaces; ++i)
        if (*lib.interfaces[i]->iid == iid) return lib.interfaces[i];
    return nullptr;
}

HRESULT createTypeInfo(const InterfaceDesc& desc, ITypeInfo** out) noexcept {
    if (!out) return E_POINTER;
    *out = new (std::nothrow) TypeInfo(desc);
    return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace ole
