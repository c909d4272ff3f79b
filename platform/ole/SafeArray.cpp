// SAFEARRAY: a descriptor with its bounds, and the elements in one block.
//
// As on Windows, the descriptor is preceded by 16 bytes of which the last four
// hold the element VARTYPE (FADF_HAVEVARTYPE), and rgsabound[0] is the
// right-most dimension, which also varies fastest in memory; rgIndices[i]
// indexes rgsabound[i].
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/ole/Api.h"

namespace {

// Allocating, freeing and copying must agree on this size, since the pointer callers hold is 16
// bytes past the start of the block.
constexpr std::size_t kPrefix = 16;

// SAFEARRAY already has room for one bound, so three dimensions need the struct plus two more.
// cDims must be at least 1, or the unsigned subtraction wraps.
std::size_t descriptorSize(std::uint32_t cDims) {
    return sizeof(SAFEARRAY) + (cDims - 1) * sizeof(SAFEARRAYBOUND);
}

// Element size in bytes; 0 for element types an array cannot hold.
ULONG elementSize(VARTYPE vt) {
    // The size doubles as the check on the type: SafeArrayCreate refuses a vt that yields 0.
    switch (vt) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: return 4;
    case VT_I8: case VT_UI8: case VT_R8: case VT_CY: case VT_DATE: return 8;
    case VT_BSTR: case VT_UNKNOWN: case VT_DISPATCH: return sizeof(void*);
    case VT_VARIANT: return sizeof(VARIANT);
    case VT_DECIMAL: return 16;
    default: return 0;
    }
}

// The flag tells clearElements, copyElement and SafeArrayPutElement what an element owns. Plain
// values get 0 and are handled as raw bytes; a new owning type needs a branch in each of the
// three.
std::uint16_t featuresFor(VARTYPE vt) {
    switch (vt) {
    case VT_BSTR: return FADF_BSTR;
    case VT_UNKNOWN: return FADF_UNKNOWN;
    case VT_DISPATCH: return FADF_DISPATCH;
    case VT_VARIANT: return FADF_VARIANT;
    default: return 0;
    }
}

// Writes into the prefix just below psa, so psa must come from allocDescriptor.
void setStoredVartype(SAFEARRAY* psa, VARTYPE vt) {
    std::uint32_t v = vt;
    std::memcpy(reinterpret_cast<char*>(psa) - 4, &v, 4);
}

VARTYPE storedVartype(const SAFEARRAY* psa) {
    std::uint32_t v;
    std::memcpy(&v, reinterpret_cast<const char*>(psa) - 4, 4);
    return static_cast<VARTYPE>(v);
}

// Total element count, or false when it overflows.
bool elementCount(const SAFEARRAY* psa, std::size_t& count) {
    count = 1;
    for (std::uint32_t d = 0; d < psa->cDims; ++d) {
        const std::size_t n = psa->rgsabound[d].cElements;
        // Dividing keeps the test itself from overflowing, and n != 0 guards that division. Bounds
        // of 3, 0 and 5 give a count of 0, a valid empty array.
        if (n != 0 && count > std::numeric_limits<std::size_t>::max() / n) return false;
        count *= n;
    }
    return true;
}

SAFEARRAY* allocDescriptor(std::uint32_t cDims) {
    auto* block = static_cast<char*>(std::calloc(1, kPrefix + descriptorSize(cDims)));
    return block ? reinterpret_cast<SAFEARRAY*>(block + kPrefix) : nullptr;
}

void freeDescriptor(SAFEARRAY* psa) { std::free(reinterpret_cast<char*>(psa) - kPrefix); }

// Frees what the elements own (strings, references, variants) and zeroes them.
void clearElements(SAFEARRAY* psa) {
    std::size_t n;
    if (!psa->pvData || !elementCount(psa, n)) return;
    if (psa->fFeatures & FADF_BSTR) {
        auto* p = static_cast<BSTR*>(psa->pvData);
        for (std::size_t i = 0; i < n; ++i) SysFreeString(p[i]), p[i] = nullptr;
    } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
        auto* p = static_cast<IUnknown**>(psa->pvData);
        for (std::size_t i = 0; i < n; ++i)
            if (p[i]) p[i]->Release(), p[i] = nullptr;
    } else if (psa->fFeatures & FADF_VARIANT) {
        auto* p = static_cast<VARIANT*>(psa->pvData);
        for (std::size_t i = 0; i < n; ++i) VariantClear(&p[i]);
    }
}

// Address of the element at rgIndices, or null when an index is out of bounds.
void* elementAddress(SAFEARRAY* psa, const std::int32_t* rgIndices) {
    // The first index varies fastest: stride starts at 1 and grows by each dimension's length.
    // With rgsabound[0] = {3 elements from 1} and rgsabound[1] = {2 elements from 0}, indices {2,
    // 1} give offset 1 * 1 + 1 * 3 = 4, so a 4-byte element lies 16 bytes in.
    std::size_t offset = 0, stride = 1;
    for (std::uint32_t d = 0; d < psa->cDims; ++d) {
        const SAFEARRAYBOUND& b = psa->rgsabound[d];
        // Widened because the difference may not fit in 32 bits: index 2147483647 with lower bound
        // -1 gives 2147483648.
        const std::int64_t i = static_cast<std::int64_t>(rgIndices[d]) - b.lLbound;
        if (i < 0 || i >= static_cast<std::int64_t>(b.cElements)) return nullptr;
        offset += static_cast<std::size_t>(i) * stride;
        stride *= b.cElements;
    }
    return static_cast<char*>(psa->pvData) + offset * psa->cbElements;
}

// Copies one element into dst (which holds no value yet), deeply.
HRESULT copyElement(const SAFEARRAY* psa, const void* src, void* dst) {
    if (psa->fFeatures & FADF_BSTR) {
        // Copied by byte length, not up to a terminator, so embedded zero characters survive. A
        // null string stays null and is not mistaken for a failed allocation.
        BSTR s = *static_cast<const BSTR*>(src);
        BSTR c = nullptr;
        if (s && !(c = SysAllocStringByteLen(reinterpret_cast<const char*>(s), SysStringByteLen(s))))
            return E_OUTOFMEMORY;
        *static_cast<BSTR*>(dst) = c;
    } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
        IUnknown* p = *static_cast<IUnknown* const*>(src);
        if (p) p->AddRef();
        *static_cast<IUnknown**>(dst) = p;
    } else if (psa->fFeatures & FADF_VARIANT) {
        auto* d = static_cast<VARIANT*>(dst);
        // VariantCopy clears its destination first, so dst, which may hold garbage from the
        // caller, has to be made a valid empty variant beforehand.
        VariantInit(d);
        return VariantCopy(d, static_cast<const VARIANT*>(src));
    } else {
        std::memcpy(dst, src, psa->cbElements);
    }
    return S_OK;
}

bool validDim(const SAFEARRAY* psa, std::uint32_t nDim) { return psa && nDim >= 1 && nDim <= psa->cDims; }

// Dimension nDim counts from the left, as the caller wrote the bounds.
const SAFEARRAYBOUND& bound(const SAFEARRAY* psa, std::uint32_t nDim) { return psa->rgsabound[psa->cDims - nDim]; }

}  // namespace

PIX_API SAFEARRAY* SafeArrayCreate(VARTYPE vt, std::uint32_t cDims, SAFEARRAYBOUND* rgsabound) {
    const ULONG size = elementSize(vt);
    if (size == 0 || cDims == 0 || cDims > 64 || !rgsabound) return nullptr;
    SAFEARRAY* psa = allocDescriptor(cDims);
    if (!psa) return nullptr;
    psa->cDims = static_cast<std::uint16_t>(cDims);
    psa->fFeatures = static_cast<std::uint16_t>(featuresFor(vt) | FADF_HAVEVARTYPE);
    psa->cbElements = size;
    // Callers list the left-most dimension first and the descriptor stores it last. Bounds {2
    // rows, 3 columns} become rgsabound[0] = 3 columns and rgsabound[1] = 2 rows.
    for (std::uint32_t d = 0; d < cDims; ++d) psa->rgsabound[d] = rgsabound[cDims - 1 - d];
    setStoredVartype(psa, vt);
    std::size_t n;
    // Dividing by size and again by 2 keeps the data block within half the range of size_t, so the
    // byte offsets computed later cannot wrap.
    if (!elementCount(psa, n) || n > std::numeric_limits<std::size_t>::max() / size / 2) {
        freeDescriptor(psa);
        return nullptr;
    }
    // Never a null data pointer, even for an empty array: readers may hand it to memcpy.
    psa->pvData = std::calloc(n ? n : 1, size);
    if (!psa->pvData) {
        freeDescriptor(psa);
        return nullptr;
    }
    return psa;
}

PIX_API SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, std::int32_t lLbound, ULONG cElements) {
    SAFEARRAYBOUND b{cElements, lLbound};
    return SafeArrayCreate(vt, 1, &b);
}

PIX_API HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
    if (!psa) return S_OK;
    if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
    // Order matters: clearElements reads the flags, bounds and data pointer from the descriptor,
    // so the elements go first and the descriptor last.
    clearElements(psa);
    std::free(psa->pvData);
    freeDescriptor(psa);
    return S_OK;
}

PIX_API HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut) {
    if (!ppsaOut) return E_INVALIDARG;
    *ppsaOut = nullptr;
    if (!psa) return S_OK;
    std::size_t n;
    if (!elementCount(psa, n)) return E_OUTOFMEMORY;
    SAFEARRAY* copy = allocDescriptor(psa->cDims);
    if (!copy) return E_OUTOFMEMORY;
    // Starting at the prefix carries the stored VARTYPE along with the flags and bounds. The lock
    // count and the source's data pointer come over too, and both are replaced below.
    std::memcpy(reinterpret_cast<char*>(copy) - kPrefix, reinterpret_cast<char*>(psa) - kPrefix,
                kPrefix + descriptorSize(psa->cDims));
    copy->cLocks = 0;
    copy->fFeatures &= ~(FADF_AUTO | FADF_STATIC);  // the copy's data is its own
    copy->pvData = std::calloc(n ? n : 1, psa->cbElements);
    if (!copy->pvData) {
        freeDescriptor(copy);
        return E_OUTOFMEMORY;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t at = i * psa->cbElements;
        const HRESULT h = copyElement(psa, static_cast<char*>(psa->pvData) + at, static_cast<char*>(copy->pvData) + at);
        if (FAILED(h)) {
            // Elements not yet reached are still zero from calloc (null string, null pointer,
            // VT_EMPTY), so destroying the half-filled copy releases just what was copied.
            SafeArrayDestroy(copy);
            return h;
        }
    }
    *ppsaOut = copy;
    return S_OK;
}

PIX_API HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) {
    if (!psa || !pvt) return E_INVALIDARG;
    // The stored type comes first because the flags cannot name plain types: a VT_I4 array is
    // known only through its prefix.
    if (psa->fFeatures & FADF_HAVEVARTYPE) *pvt = storedVartype(psa);
    else if (psa->fFeatures & FADF_BSTR) *pvt = VT_BSTR;
    else if (psa->fFeatures & FADF_UNKNOWN) *pvt = VT_UNKNOWN;
    else if (psa->fFeatures & FADF_DISPATCH) *pvt = VT_DISPATCH;
    else if (psa->fFeatures & FADF_VARIANT) *pvt = VT_VARIANT;
    else return E_INVALIDARG;
    return S_OK;
}

PIX_API std::uint32_t SafeArrayGetDim(SAFEARRAY* psa) { return psa ? psa->cDims : 0; }

PIX_API std::uint32_t SafeArrayGetElemsize(SAFEARRAY* psa) { return psa ? psa->cbElements : 0; }

PIX_API HRESULT SafeArrayGetLBound(SAFEARRAY* psa, std::uint32_t nDim, std::int32_t* plLbound) {
    if (!plLbound) return E_INVALIDARG;
    if (!validDim(psa, nDim)) return DISP_E_BADINDEX;
    *plLbound = bound(psa, nDim).lLbound;
    return S_OK;
}

PIX_API HRESULT SafeArrayGetUBound(SAFEARRAY* psa, std::uint32_t nDim, std::int32_t* plUbound) {
    if (!plUbound) return E_INVALIDARG;
    if (!validDim(psa, nDim)) return DISP_E_BADINDEX;
    // Computed in 64 bits: five elements from 1 end at 5, and an empty dimension from 0 reports
    // -1, one below its lower bound.
    const SAFEARRAYBOUND& b = bound(psa, nDim);
    *plUbound = static_cast<std::int32_t>(static_cast<std::int64_t>(b.lLbound) + b.cElements - 1);
    return S_OK;
}

// Locks nest, up to 65535 of them; SafeArrayDestroy refuses the array until each has been matched
// by SafeArrayUnlock.
PIX_API HRESULT SafeArrayLock(SAFEARRAY* psa) {
    if (!psa) return E_INVALIDARG;
    if (psa->cLocks >= 0xFFFF) return E_UNEXPECTED;
    ++psa->cLocks;
    return S_OK;
}

PIX_API HRESULT SafeArrayUnlock(SAFEARRAY* psa) {
    if (!psa) return E_INVALIDARG;
    if (psa->cLocks == 0) return E_UNEXPECTED;
    --psa->cLocks;
    return S_OK;
}

PIX_API HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
    if (!psa || !ppvData) return E_INVALIDARG;
    const HRESULT h = SafeArrayLock(psa);
    *ppvData = SUCCEEDED(h) ? psa->pvData : nullptr;
    return h;
}

PIX_API HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) { return SafeArrayUnlock(psa); }

PIX_API HRESULT SafeArrayGetElement(SAFEARRAY* psa, std::int32_t* rgIndices, void* pv) {
    if (!psa || !rgIndices || !pv) return E_INVALIDARG;
    void* at = elementAddress(psa, rgIndices);
    if (!at) return DISP_E_BADINDEX;
    // pv receives its own deep copy, which the caller must free. Whatever pv held before is
    // overwritten without being released.
    return copyElement(psa, at, pv);
}

// pv is the BSTR itself for string arrays, the interface pointer for object
// arrays, and a pointer to the value otherwise (a VARIANT* for variants).
PIX_API HRESULT SafeArrayPutElement(SAFEARRAY* psa, std::int32_t* rgIndices, void* pv) {
    if (!psa || !rgIndices) return E_INVALIDARG;
    void* at = elementAddress(psa, rgIndices);
    if (!at) return DISP_E_BADINDEX;
    if (psa->fFeatures & FADF_BSTR) {
        auto s = static_cast<BSTR>(pv);
        BSTR c = nullptr;
        // The copy is made before the old string is freed, so running out of memory leaves the
        // element unchanged, and putting an element's own string back into its slot works.
        if (s && !(c = SysAllocStringByteLen(reinterpret_cast<const char*>(s), SysStringByteLen(s))))
            return E_OUTOFMEMORY;
        SysFreeString(*static_cast<BSTR*>(at));
        *static_cast<BSTR*>(at) = c;
    } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
        auto* p = static_cast<IUnknown*>(pv);
        // AddRef comes before Release so that storing the object already in the slot cannot drop
        // its last reference.
        if (p) p->AddRef();
        IUnknown*& slot = *static_cast<IUnknown**>(at);
        if (slot) slot->Release();
        slot = p;
    } else if (psa->fFeatures & FADF_VARIANT) {
        if (!pv) return E_INVALIDARG;
        return VariantCopy(static_cast<VARIANT*>(at), static_cast<const VARIANT*>(pv));
    } else {
        if (!pv) return E_INVALIDARG;
        std::memcpy(at, pv, psa->cbElements);
    }
    return S_OK;
}
