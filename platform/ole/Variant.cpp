/*
 * Gives one VARIANT a C++ owner that frees its string, reference or array exactly once.
 * Constructors start from VT_EMPTY and then set tag and payload; copies go through VariantCopy,
 * while moves take the raw bits and reset the source to VT_EMPTY. Failed result codes become
 * exceptions, with std::bad_alloc kept apart from Error. Conversions run through
 * VariantChangeType, and failures are worded by conversionMessage.
 */
#include "platform/ole/Variant.h"

#include <cstring>
#include <new>
#include <utility>

#include "platform/ole/Bstr.h"
#include "platform/ole/Error.h"

namespace ole {

namespace {

void check(HRESULT h) {
    if (h == E_OUTOFMEMORY) throw std::bad_alloc();
    if (FAILED(h)) throw Error("Variant operation failed", h);
}

}  // namespace

Variant::Variant() noexcept { VariantInit(&v_); }

// VariantCopy clears its destination first, so v_ has to be initialised by the delegated
// constructor.
Variant::Variant(const VARIANT& v) : Variant() { check(VariantCopy(&v_, &v)); }

Variant::Variant(std::int32_t v) noexcept : Variant() { v_.vt = VT_I4, v_.lVal = v; }
Variant::Variant(std::int64_t v) noexcept : Variant() { v_.vt = VT_I8, v_.llVal = v; }
Variant::Variant(double v) noexcept : Variant() { v_.vt = VT_R8, v_.dblVal = v; }
Variant::Variant(bool v) noexcept : Variant() { v_.vt = VT_BOOL, v_.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE; }
Variant::Variant(const char* utf8) : Variant(std::string_view(utf8 ? utf8 : "")) {}
Variant::Variant(const std::string& utf8) : Variant(std::string_view(utf8)) {}
Variant::Variant(std::string_view utf8) : Variant() {
    // The tag is set only after the allocation: if allocBstr throws, the variant is still VT_EMPTY
    // and its destructor frees nothing.
    v_.bstrVal = allocBstr(utf8);
    v_.vt = VT_BSTR;
}

Variant::Variant(IDispatch* p) noexcept : Variant() {
    if (p) p->AddRef();
    v_.vt = VT_DISPATCH, v_.pdispVal = p;
}

Variant::Variant(IUnknown* p) noexcept : Variant() {
    if (p) p->AddRef();
    v_.vt = VT_UNKNOWN, v_.punkVal = p;
}

// VT_VARIANT stands in when the array is null or its element type cannot be read. An array of
// VT_I4 gets the tag 0x2003.
Variant::Variant(SAFEARRAY* adopted) noexcept : Variant() {
    VARTYPE element = VT_VARIANT;
    if (adopted) SafeArrayGetVartype(adopted, &element);
    v_.vt = static_cast<VARTYPE>(VT_ARRAY | element);
    v_.parray = adopted;
}

Variant::Variant(const Variant& o) : Variant(o.v_) {}

Variant::Variant(Variant&& o) noexcept : v_(o.v_) { VariantInit(&o.v_); }

Variant& Variant::operator=(const Variant& o) {
    // The copy is finished before the old contents are dropped, so a failed copy leaves this
    // variant unchanged.
    if (this != &o) *this = Variant(o);
    return *this;
}

Variant& Variant::operator=(Variant&& o) noexcept {
    if (this != &o) {
        clear();
        v_ = o.v_;
        VariantInit(&o.v_);
    }
    return *this;
}

Variant::~Variant() { clear(); }

Variant Variant::adopt(VARIANT& v) noexcept {
    Variant r;
    r.v_ = v;
    VariantInit(&v);
    return r;
}

Variant Variant::missing() noexcept {
    Variant r;
    r.v_.vt = VT_ERROR;
    r.v_.scode = DISP_E_PARAMNOTFOUND;
    return r;
}

void Variant::detach(VARIANT* dest) noexcept {
    if (dest) {
        *dest = v_;
        VariantInit(&v_);
    } else {
        // Without a destination the contents are released, so the variant ends up empty either
        // way.
        clear();
    }
}

void Variant::clear() noexcept {
    if (FAILED(VariantClear(&v_))) VariantInit(&v_);  // an unknown type owns nothing we could free
}

Variant Variant::changedTo(VARTYPE vt) const {
    Variant r;
    const HRESULT h = VariantChangeType(r.get(), &v_, 0, vt);
    if (h == E_OUTOFMEMORY) throw std::bad_alloc();
    if (FAILED(h)) throw Error(conversionMessage(v_.vt, vt, h));
    return r;
}

std::string conversionMessage(VARTYPE from, VARTYPE to, HRESULT hr) {
    // A reference names the type it refers to.
    const VARTYPE shown = (from & VT_BYREF) ? static_cast<VARTYPE>(from & ~VT_BYREF) : from;
    const std::string a = VariantTypeName(shown), b = VariantTypeName(to);
    if (hr == DISP_E_OVERFLOW) return "Overflow while converting variant of type (" + a + ") into type (" + b + ")";
    return "Could not convert variant of type (" + a + ") into type (" + b + ")";
}

std::string variantToString(const VARIANT& v) {
    VARIANT text;
    VariantInit(&text);
    const HRESULT h = VariantChangeType(&text, &v, VARIANT_ALPHABOOL, VT_BSTR);
    if (h == E_OUTOFMEMORY) throw std::bad_alloc();
    if (FAILED(h)) {
        // Report the type that failed: the referenced one for references.
        VARTYPE from = v.vt;
        // The tag of a reference to a VARIANT says nothing about the value; the type that failed
        // is in the VARIANT it points to.
        if (from == (VT_VARIANT | VT_BYREF) && v.pvarVal) from = v.pvarVal->vt;
        // An overflow is reported as a type mismatch, so that the message reads "Could not
        // convert".
        throw Error(conversionMessage(from, VT_BSTR, h == DISP_E_OVERFLOW ? DISP_E_TYPEMISMATCH : h));
    }
    std::string out = toUtf8(text.bstrVal);
    VariantClear(&text);
    return out;
}

}  // namespace ole
