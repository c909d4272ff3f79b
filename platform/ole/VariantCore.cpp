// VARIANT life cycle: init, clear, copy (deep), copy through references, and
// the type names the conversion messages use.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/ole/Api.h"
#include "platform/ole/VariantCheck.h"

namespace {

// The scalar types a VARIANT can hold by value.
bool validScalar(VARTYPE t) {
    switch (t) {
    case VT_EMPTY: case VT_NULL: case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY:
    case VT_DATE: case VT_BSTR: case VT_DISPATCH: case VT_ERROR: case VT_BOOL: case VT_UNKNOWN:
    case VT_DECIMAL: case VT_I1: case VT_UI1: case VT_UI2: case VT_UI4: case VT_I8: case VT_UI8:
    case VT_INT: case VT_UINT:
        return true;
    default:
        return false;
    }
}

// Bytes of a by-value scalar in the VARIANT's value field.
std::size_t scalarSize(VARTYPE t) {
    switch (t) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: return 4;
    default: return 8;
    }
}

bool validElement(VARTYPE t) { return t == VT_VARIANT || (validScalar(t) && t != VT_EMPTY && t != VT_NULL); }

}  // namespace

namespace ole::detail {

bool validVariantType(VARTYPE vt) {
    const VARTYPE base = vt & VT_TYPEMASK;
    if (vt & ~(VT_TYPEMASK | VT_ARRAY | VT_BYREF)) return false;
    if (vt & VT_ARRAY) return validElement(base);
    if (vt & VT_BYREF) return validElement(base);
    return validScalar(base);
}

}  // namespace ole::detail

using ole::detail::validVariantType;

PIX_API void VariantInit(VARIANTARG* pvarg) {
    if (!pvarg) return;
    std::memset(pvarg, 0, sizeof *pvarg);
    pvarg->vt = VT_EMPTY;
}

PIX_API HRESULT VariantClear(VARIANTARG* pvarg) {
    if (!pvarg) return E_INVALIDARG;
    const VARTYPE vt = pvarg->vt;
    if (!validVariantType(vt)) return DISP_E_BADVARTYPE;
    if (vt & VT_BYREF) {
        // a reference owns nothing
    } else if (vt & VT_ARRAY) {
        const HRESULT h = SafeArrayDestroy(pvarg->parray);
        if (FAILED(h)) return h;
    } else if (vt == VT_BSTR) {
        SysFreeString(pvarg->bstrVal);
    } else if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
        if (pvarg->punkVal) pvarg->punkVal->Release();
    }
    VariantInit(pvarg);
    return S_OK;
}

PIX_API HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
    if (!pvargDest || !pvargSrc) return E_INVALIDARG;
    if (pvargDest == pvargSrc) return S_OK;
    if (!validVariantType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
    // Build the copy first, so a failure leaves the destination as it was.
    VARIANT copy = *pvargSrc;
    const VARTYPE vt = pvargSrc->vt;
    if (vt & VT_BYREF) {
        // references are copied as references
    } else if (vt & VT_ARRAY) {
        const HRESULT h = SafeArrayCopy(pvargSrc->parray, &copy.parray);
        if (FAILED(h)) return h;
    } else if (vt == VT_BSTR) {
        BSTR s = pvargSrc->bstrVal;
        if (s && !(copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<const char*>(s), SysStringByteLen(s))))
            return E_OUTOFMEMORY;
    } else if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
        if (copy.punkVal) copy.punkVal->AddRef();
    }
    const HRESULT h = VariantClear(pvargDest);
    if (FAILED(h)) {
        VariantClear(&copy);
        return h;
    }
    *pvargDest = copy;
    return S_OK;
}

PIX_API HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc) {
    if (!pvarDest || !pvargSrc) return E_INVALIDARG;
    const VARTYPE vt = pvargSrc->vt;
    if (!(vt & VT_BYREF)) return VariantCopy(pvarDest, pvargSrc);
    if (!validVariantType(vt)) return DISP_E_BADVARTYPE;
    if (!pvargSrc->byref) return E_INVALIDARG;
    const VARTYPE base = vt & ~VT_BYREF;
    VARIANT value;
    VariantInit(&value);
    if (base == VT_VARIANT) {
        const VARIANT* inner = pvargSrc->pvarVal;
        // A reference to a reference to a variant is not a value.
        if (inner->vt == (VT_VARIANT | VT_BYREF)) return E_INVALIDARG;
        HRESULT h = VariantCopyInd(&value, inner);
        if (FAILED(h)) return h;
    } else {
        VARIANT shallow;
        VariantInit(&shallow);
        shallow.vt = base;
        if (base & VT_ARRAY) shallow.parray = *pvargSrc->pparray;
        else if (base == VT_DECIMAL) return DISP_E_BADVARTYPE;
        else std::memcpy(&shallow.llVal, pvargSrc->byref, scalarSize(base));
        // shallow holds borrowed pointers: the deep copy makes them our own.
        const HRESULT h = VariantCopy(&value, &shallow);
        if (FAILED(h)) return h;
    }
    if (pvarDest == pvargSrc) {
        *pvarDest = value;  // the source was a reference: nothing to free
        return S_OK;
    }
    const HRESULT h = VariantClear(pvarDest);
    if (FAILED(h)) {
        VariantClear(&value);
        return h;
    }
    *pvarDest = value;
    return S_OK;
}

// Type names as the conversion message writes them: the names of the system's
// variant types; arrays "Array <element>", references their element's name.
PIX_API const char* VariantTypeName(VARTYPE vt) {
    static const char* const kNames[] = {
        "Empty", "Null",     "Smallint", "Integer", "Single",  "Double",   "Currency", "Date",
        "OleStr", "Dispatch", "Error",   "Boolean", "Variant", "Unknown",  "Decimal",  "$000F",
        "ShortInt", "Byte",  "Word",     "LongWord", "Int64",  "UInt64"};
    static std::mutex lock;
    static std::unordered_map<VARTYPE, std::string> made;  // nodes never move: the pointers stay valid

    const VARTYPE base = vt & VT_TYPEMASK;
    if (!(vt & VT_ARRAY) && base < std::size(kNames)) return kNames[base];
    std::lock_guard<std::mutex> hold(lock);
    auto [it, fresh] = made.try_emplace(vt & (VT_TYPEMASK | VT_ARRAY));
    if (fresh) {
        std::string name;
        if (base < std::size(kNames)) {
            name = kNames[base];
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "$%04X", base);
            name = hex;
        }
        it->second = (vt & VT_ARRAY) ? "Array " + name : name;
    }
    return it->second.c_str();
}
