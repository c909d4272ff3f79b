#include "platform/ole/ByteArray.h"

#include <cstring>
#include <new>

#include "platform/ole/Error.h"

namespace ole {

Variant makeByteArray(const void* data, std::size_t n) {
    if (n > 0xFFFFFFFFu) throw std::bad_alloc();
    SAFEARRAY* psa = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(n));
    if (!psa) throw std::bad_alloc();
    if (n) std::memcpy(psa->pvData, data, n);
    return Variant(psa);
}

namespace {

// The array behind v, through at most one reference or variant reference.
SAFEARRAY* arrayOf(const VARIANT& v, VARTYPE& vt) {
    const VARIANT* at = &v;
    if (at->vt == (VT_VARIANT | VT_BYREF)) {
        at = at->pvarVal;
        if (!at) return nullptr;
    }
    vt = at->vt;
    if (vt == (VT_ARRAY | VT_UI1)) return at->parray;
    if (vt == (VT_ARRAY | VT_UI1 | VT_BYREF)) return at->pparray ? *at->pparray : nullptr;
    return nullptr;
}

}  // namespace

std::vector<std::uint8_t> readByteArray(const VARIANT& v) {
    VARTYPE vt = VT_EMPTY;
    SAFEARRAY* psa = arrayOf(v, vt);
    // The tag alone is not enough: the array itself must be one of single bytes.
    if (!psa || psa->cbElements != 1 || psa->cDims != 1 || (psa->rgsabound[0].cElements && !psa->pvData))
        throw Error("Variant does not hold a byte array");
    const std::size_t n = psa->rgsabound[0].cElements;
    std::vector<std::uint8_t> bytes(n);
    if (n) std::memcpy(bytes.data(), psa->pvData, n);
    return bytes;
}

}  // namespace ole
