// VariantChangeType: the conversions between variant types.
//
// Floating-point values become integers by rounding halves to the even
// neighbour; a value outside the target's range is DISP_E_OVERFLOW; text is
// read with "." as the decimal separator; booleans are -1/0 as numbers and
// "True"/"False" as text; an object converts through its value property.
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#include "platform/ole/Bstr.h"
#include "platform/ole/VariantCheck.h"
#include "platform/ole/VariantText.h"

namespace {

using namespace ole::detail;

// A value on its way between numeric types.
struct Num {
    // kind tells which of the fields below is live. Integers have fields of their own so that
    // 64-bit values stay exact instead of passing through floating point.
    enum Kind { Signed, Unsigned, Float, Currency } kind = Signed;
    std::int64_t i = 0;       // Signed, Currency (scaled by 10 000)
    std::uint64_t u = 0;      // Unsigned
    long double f = 0;        // Float
};

Num signedNum(std::int64_t v) { return {Num::Signed, v, 0, 0}; }
Num unsignedNum(std::uint64_t v) { return {Num::Unsigned, 0, v, 0}; }
Num floatNum(long double v) { return {Num::Float, 0, 0, v}; }

// Must list the same types as the switch in numTo. convertScalar asks here first, so a target
// outside the list is DISP_E_BADVARTYPE rather than a type mismatch.
bool isNumericTarget(VARTYPE vt) {
    switch (vt) {
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4: case VT_INT: case VT_UINT:
    case VT_I8: case VT_UI8: case VT_R4: case VT_R8: case VT_CY: case VT_DATE: case VT_BOOL:
        return true;
    default:
        return false;
    }
}

// Bits of a signed integer type; 0 for any other type.
int signedWidth(VARTYPE vt) {
    switch (vt) {
    case VT_I1: return 8;
    case VT_I2: return 16;
    case VT_I4: case VT_INT: return 32;
    case VT_I8: return 64;
    default: return 0;
    }
}

bool isUnsigned(VARTYPE vt) { return vt == VT_UI1 || vt == VT_UI2 || vt == VT_UI4 || vt == VT_UINT || vt == VT_UI8; }

// The numeric value of a scalar source; DISP_E_TYPEMISMATCH when it has none.
HRESULT toNum(const VARIANT& v, Num& n) {
    switch (v.vt) {
    case VT_EMPTY: n = signedNum(0); return S_OK;
    // Plain char may be unsigned on some platforms; the cast makes the byte 0xFF read as -1
    // everywhere.
    case VT_I1: n = signedNum(static_cast<signed char>(v.cVal)); return S_OK;
    case VT_UI1: n = signedNum(v.bVal); return S_OK;
    case VT_I2: n = signedNum(v.iVal); return S_OK;
    case VT_UI2: n = signedNum(v.uiVal); return S_OK;
    case VT_I4: case VT_INT: n = signedNum(v.lVal); return S_OK;
    // Every 32-bit unsigned value fits a signed 64-bit one, so among the integer tags only VT_UI8
    // needs the Unsigned kind.
    case VT_UI4: case VT_UINT: n = signedNum(v.ulVal); return S_OK;
    case VT_I8: n = signedNum(v.llVal); return S_OK;
    case VT_UI8: n = unsignedNum(v.ullVal); return S_OK;
    case VT_R4: n = floatNum(v.fltVal); return S_OK;
    case VT_R8: n = floatNum(v.dblVal); return S_OK;
    case VT_DATE: n = floatNum(v.date); return S_OK;
    case VT_CY: n = {Num::Currency, v.cyVal.int64, 0, 0}; return S_OK;
    case VT_BOOL: n = signedNum(v.boolVal ? -1 : 0); return S_OK;
    case VT_BSTR: {
        // The length comes from the BSTR itself and not from a terminator; a null BSTR counts as
        // empty text.
        const auto p = parseNumber({v.bstrVal ? v.bstrVal : u"", SysStringLen(v.bstrVal)});
        if (!p) return DISP_E_TYPEMISMATCH;
        if (std::isinf(p->value)) return DISP_E_OVERFLOW;  // text too large for any type
        // Whole numbers keep their exact magnitude. "-9223372036854775808" has magnitude 2^63, one
        // more than INT64_MAX, and is still accepted as signed because 0 - magnitude wraps to the
        // bits of INT64_MIN. A larger negative falls back to floating point.
        if (!p->integral) n = floatNum(p->value);
        else if (!p->negative) n = unsignedNum(p->magnitude);
        else if (p->magnitude <= static_cast<std::uint64_t>(INT64_MAX) + 1)
            n = signedNum(static_cast<std::int64_t>(0 - p->magnitude));
        else n = floatNum(p->value);
        return S_OK;
    }
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

// Currency to a whole number, halves to even.
std::int64_t roundCurrency(std::int64_t scaled) {
    std::int64_t q = scaled / 10000, r = scaled % 10000;
    const std::int64_t ar = r < 0 ? -r : r;
    // The division truncates toward zero, so a remainder above half, or exactly half with an odd
    // quotient, moves one step away from zero: 25000 gives 2, 35000 gives 4 and -15000 gives -2.
    // The direction comes from scaled because q may be 0, as for -6000, which gives -1.
    if (ar > 5000 || (ar == 5000 && (q & 1))) q += scaled < 0 ? -1 : 1;
    return q;
}

// A whole number in [lo, hi], or DISP_E_OVERFLOW. Signed results come back in
// s, unsigned ones in u.
HRESULT toInteger(const Num& n, long double lo, long double hi, bool wantUnsigned, std::int64_t& s, std::uint64_t& u) {
    switch (n.kind) {
    case Num::Currency:
        // Rounding comes before the range check, and the whole number then takes the Signed path.
        return toInteger(signedNum(roundCurrency(n.i)), lo, hi, wantUnsigned, s, u);
    case Num::Signed:
        if (static_cast<long double>(n.i) < lo || static_cast<long double>(n.i) > hi) return DISP_E_OVERFLOW;
        s = n.i, u = static_cast<std::uint64_t>(n.i);
        return S_OK;
    case Num::Unsigned:
        // Only the upper bound is tested, because numTo passes no lower bound above zero.
        if (static_cast<long double>(n.u) > hi) return DISP_E_OVERFLOW;
        s = static_cast<std::int64_t>(n.u), u = n.u;
        return S_OK;
    case Num::Float: {
        // NaN compares false with both bounds and would pass the range check below.
        if (std::isnan(n.f)) return DISP_E_OVERFLOW;
        const long double r = std::nearbyint(n.f);  // the default mode rounds halves to even
        // The rounded value is what gets checked: for VT_UI1, 255.4 becomes 255 and fits, while
        // 255.5 becomes 256 and overflows.
        if (r < lo || r > hi) return DISP_E_OVERFLOW;
        // The cast goes straight to the wanted signedness, since a value above INT64_MAX cannot be
        // converted to a signed integer first.
        if (wantUnsigned) u = static_cast<std::uint64_t>(r), s = static_cast<std::int64_t>(u);
        else s = static_cast<std::int64_t>(r), u = static_cast<std::uint64_t>(s);
        return S_OK;
    }
    }
    return DISP_E_TYPEMISMATCH;
}

long double asFloat(const Num& n) {
    switch (n.kind) {
    case Num::Signed: return static_cast<long double>(n.i);
    case Num::Unsigned: return static_cast<long double>(n.u);
    case Num::Currency: return static_cast<long double>(n.i) / 10000.0L;
    case Num::Float: return n.f;
    }
    return 0;
}

// Tests the value without rounding, so 0.4 or a currency amount of 0.0001 becomes True, although
// either would round to 0 as an integer.
bool isZero(const Num& n) {
    switch (n.kind) {
    case Num::Signed: case Num::Currency: return n.i == 0;
    case Num::Unsigned: return n.u == 0;
    case Num::Float: return n.f == 0;
    }
    return true;
}

HRESULT numTo(const Num& n, VARTYPE vt, VARIANT& out) {
    std::int64_t s = 0;
    std::uint64_t u = 0;
    HRESULT h = S_OK;
    // The tag is written before the outcome is known. When toInteger fails, s and u are still 0
    // and out holds a meaningless zero, which convert resets.
    out.vt = vt;
    switch (vt) {
    case VT_I1: h = toInteger(n, INT8_MIN, INT8_MAX, false, s, u); out.cVal = static_cast<char>(s); break;
    case VT_UI1: h = toInteger(n, 0, UINT8_MAX, true, s, u); out.bVal = static_cast<std::uint8_t>(u); break;
    case VT_I2: h = toInteger(n, INT16_MIN, INT16_MAX, false, s, u); out.iVal = static_cast<std::int16_t>(s); break;
    case VT_UI2: h = toInteger(n, 0, UINT16_MAX, true, s, u); out.uiVal = static_cast<std::uint16_t>(u); break;
    case VT_I4: case VT_INT:
        h = toInteger(n, INT32_MIN, INT32_MAX, false, s, u);
        out.lVal = static_cast<std::int32_t>(s);
        break;
    case VT_UI4: case VT_UINT:
        h = toInteger(n, 0, UINT32_MAX, true, s, u);
        out.ulVal = static_cast<std::uint32_t>(u);
        break;
    case VT_I8: h = toInteger(n, static_cast<long double>(INT64_MIN), static_cast<long double>(INT64_MAX), false, s, u); out.llVal = s; break;
    case VT_UI8: h = toInteger(n, 0, static_cast<long double>(UINT64_MAX), true, s, u); out.ullVal = u; break;
    case VT_R4: {
        const long double f = asFloat(n);
        // Only finite values can overflow; infinities and NaN are carried over as they are. The
        // same holds for VT_R8 below.
        if (std::isfinite(f) && std::fabs(f) > FLT_MAX) return DISP_E_OVERFLOW;
        out.fltVal = static_cast<float>(f);
        break;
    }
    case VT_R8: {
        const long double f = asFloat(n);
        if (std::isfinite(f) && std::fabs(f) > DBL_MAX) return DISP_E_OVERFLOW;
        out.dblVal = static_cast<double>(f);
        break;
    }
    case VT_DATE: {
        // The dates the platform can write: years 100 to 9999.
        const long double f = asFloat(n);
        // Written as a negated range so that NaN is refused too. The upper bound is exclusive to
        // leave room for the time of the last day: 2958465.75 is accepted, 2958466 is not.
        if (!(f >= -657434.0L && f < 2958466.0L)) return DISP_E_OVERFLOW;
        out.date = static_cast<double>(f);
        break;
    }
    case VT_CY:
        if (n.kind == Num::Currency) {
            out.cyVal.int64 = n.i;
        } else {
            // Scaled in double precision, as the platform does, so that 0.00005 is exactly half a unit.
            const long double f = n.kind == Num::Float ? std::nearbyint(static_cast<double>(n.f) * 10000.0)
                                                       : asFloat(n) * 10000.0L;
            // The bounds apply to the scaled value, so 7 is checked as 70000. The negated form
            // refuses NaN as well.
            if (!(f >= static_cast<long double>(INT64_MIN) && f <= static_cast<long double>(INT64_MAX)))
                return DISP_E_OVERFLOW;
            out.cyVal.int64 = static_cast<std::int64_t>(f);
        }
        break;
    case VT_BOOL: out.boolVal = isZero(n) ? VARIANT_FALSE : VARIANT_TRUE; break;
    default: return DISP_E_TYPEMISMATCH;
    }
    return h;
}

HRESULT textOf(const VARIANT& v, std::string& text) {
    switch (v.vt) {
    case VT_EMPTY: text.clear(); return S_OK;
    case VT_BOOL: text = v.boolVal ? "True" : "False"; return S_OK;
    case VT_R4: text = formatFloat(v.fltVal, 7); return S_OK;
    case VT_R8: text = formatFloat(v.dblVal, 15); return S_OK;
    case VT_CY: text = formatCurrency(v.cyVal.int64); return S_OK;
    case VT_DATE: text = formatDate(v.date); return S_OK;
    // Needs its own case because toNum reports VT_UI8 as Unsigned, which the default branch
    // rejects.
    case VT_UI8: text = std::to_string(v.ullVal); return S_OK;
    default: {
        Num n;
        if (FAILED(toNum(v, n)) || n.kind != Num::Signed) return DISP_E_TYPEMISMATCH;
        text = std::to_string(n.i);
        return S_OK;
    }
    }
}

// Declared ahead because valueOf and convert call each other: the value of an object may be
// another object or a reference.
HRESULT convert(const VARIANT& src, VARIANT& out, std::uint16_t flags, VARTYPE vt, int depth);

// An object's value: its DISPID_VALUE property, read through Invoke.
HRESULT valueOf(const VARIANT& src, VARIANT& out, std::uint16_t flags, VARTYPE vt, int depth) {
    // The depth limit ends chains of objects whose value is again an object, including one that
    // returns itself. Depth starts at 0, so nine nested reads are allowed and the tenth is a type
    // mismatch.
    if ((flags & VARIANT_NOVALUEPROP) || !src.punkVal || depth > 8) return DISP_E_TYPEMISMATCH;
    IDispatch* disp = nullptr;
    // Both branches leave disp holding one reference of its own, which the Release after the call
    // gives back.
    if (src.vt == VT_DISPATCH) {
        disp = src.pdispVal;
        disp->AddRef();
    } else if (FAILED(src.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&disp))) || !disp) {
        return DISP_E_TYPEMISMATCH;
    }
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT value;
    VariantInit(&value);
    HRESULT h = disp->Invoke(DISPID_VALUE, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &value,
                             nullptr, nullptr);
    disp->Release();
    // Whatever the object reported, the caller sees a type mismatch; no EXCEPINFO is requested, so
    // there are no error strings to free.
    if (FAILED(h)) {
        VariantClear(&value);
        return DISP_E_TYPEMISMATCH;
    }
    // out must not borrow from value, which is cleared right after; the copies and AddRef calls in
    // convert see to that.
    h = convert(value, out, flags, vt, depth + 1);
    VariantClear(&value);
    return h;
}

// The order of the tests matters: equal types, arrays and references were dealt with in convert,
// then special tags and object targets come first, text and numbers last.
HRESULT convertScalar(const VARIANT& src, VARIANT& out, std::uint16_t flags, VARTYPE vt, int depth) {
    const VARTYPE from = src.vt;
    if (vt == VT_EMPTY) return S_OK;  // out is already empty
    if (vt == VT_NULL) {
        if (from != VT_EMPTY) return DISP_E_TYPEMISMATCH;
        out.vt = VT_NULL;
        return S_OK;
    }
    // Null to Null never gets here, since convert copies equal types, so a Null source at this
    // point has no matching target.
    if (from == VT_NULL || from == VT_ERROR || vt == VT_ERROR) return DISP_E_TYPEMISMATCH;
    if (from == VT_DECIMAL || vt == VT_DECIMAL) return DISP_E_BADVARTYPE;

    if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
        if (from == VT_EMPTY) {
            out.vt = vt, out.punkVal = nullptr;
            return S_OK;
        }
        if (from != VT_DISPATCH && from != VT_UNKNOWN) return DISP_E_TYPEMISMATCH;
        // Each IDispatch is also an IUnknown, so this direction needs only another reference, and
        // a null pointer stays null. The other direction has to ask the object, and QueryInterface
        // already adds the reference that out keeps.
        if (vt == VT_UNKNOWN || !src.punkVal) {
            if (src.punkVal) src.punkVal->AddRef();
            out.vt = vt, out.punkVal = src.punkVal;
            return S_OK;
        }
        IDispatch* disp = nullptr;
        if (FAILED(src.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&disp))) || !disp)
            return DISP_E_TYPEMISMATCH;
        out.vt = VT_DISPATCH, out.pdispVal = disp;
        return S_OK;
    }
    // Has to follow the block above; otherwise a conversion from one object type to the other
    // would read the value property.
    if (from == VT_DISPATCH || from == VT_UNKNOWN) return valueOf(src, out, flags, vt, depth);

    if (vt == VT_BSTR) {
        std::string text;
        if (const HRESULT h = textOf(src, text); FAILED(h)) return h;
        try {
            // allocBstr signals failure by throwing, which becomes a result code here. The tag is
            // set afterwards, so out never claims a string it does not have.
            out.bstrVal = ole::allocBstr(text);
        } catch (...) {
            return E_OUTOFMEMORY;
        }
        out.vt = VT_BSTR;
        return S_OK;
    }
    if (!isNumericTarget(vt)) return DISP_E_BADVARTYPE;

    // For any other source the union holds a different payload, so bstrVal must not be read; the
    // view is then empty.
    const std::u16string_view text{from == VT_BSTR && src.bstrVal ? src.bstrVal : u"",
                                   from == VT_BSTR ? SysStringLen(src.bstrVal) : 0};
    // Text bound for a boolean or a date has its own parser and does not fall back to the number
    // path when that parser refuses it.
    if (from == VT_BSTR && vt == VT_BOOL) {
        const auto b = parseBool(text);
        if (!b) return DISP_E_TYPEMISMATCH;
        out.vt = VT_BOOL, out.boolVal = *b ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    if (from == VT_BSTR && vt == VT_DATE) {
        const auto d = parseDate(text);
        if (!d) return DISP_E_TYPEMISMATCH;
        out.vt = VT_DATE, out.date = *d;
        return S_OK;
    }
    if (from == VT_BSTR) {
        // "&HFFFF" into a 16-bit signed type is -1: hex and octal text is a bit
        // pattern of the target's width.
        const auto p = parseNumber(text);
        const int bits = signedWidth(vt);
        // The pattern must fit the target: "&H10000" into VT_I2 leaves 1 after the shift, goes on
        // to the general path as 65536 and overflows. Width 64 is tested first because shifting a
        // 64-bit value by 64 is undefined.
        if (p && p->radix && p->integral && bits && (bits == 64 || p->magnitude >> bits == 0)) {
            const std::uint64_t m = p->magnitude;
            // Shifting up and back down copies the target's top bit into the sign: for 16 bits
            // 0xFFFF becomes -1 and 0x7FFF stays 32767. Into VT_I4, 0xFFFF stays 65535.
            const std::int64_t v = bits == 64 ? static_cast<std::int64_t>(m)
                                              : static_cast<std::int64_t>(m << (64 - bits)) >> (64 - bits);
            return numTo(signedNum(v), vt, out);
        }
    }
    // toNum turns True into -1, which the range check for unsigned targets would refuse, so this
    // case is settled first. The full 64 bits are written and a narrower member reads its low
    // part: 255 for VT_UI1.
    if (from == VT_BOOL && isUnsigned(vt)) {
        // True is all bits set, as the platform casts it.
        out.vt = vt, out.ullVal = src.boolVal ? ~0ull : 0;
        return S_OK;
    }
    Num n;
    if (const HRESULT h = toNum(src, n); FAILED(h)) return h;
    return numTo(n, vt, out);
}

// Converts src (never a reference) into out (empty on entry; left empty on failure).
HRESULT convert(const VARIANT& src, VARIANT& out, std::uint16_t flags, VARTYPE vt, int depth) {
    if (src.vt & VT_BYREF) {
        VARIANT value;
        VariantInit(&value);
        // The referenced value is copied out first and then converted like any other. Depth is not
        // raised, because this step does not read an object's property.
        HRESULT h = VariantCopyInd(&value, &src);
        if (SUCCEEDED(h)) h = convert(value, out, flags, vt, depth);
        VariantClear(&value);
        return h;
    }
    // Comes before the array test so that an array can be copied to its own type, while VT_ARRAY |
    // VT_I4 to VT_ARRAY | VT_R8 is a mismatch. A VT_VARIANT target means "keep the type", so a
    // reference to a VT_I4 comes out as a plain VT_I4.
    if (src.vt == vt || vt == VT_VARIANT) return VariantCopy(&out, &src);
    if ((src.vt & VT_ARRAY) || (vt & VT_ARRAY)) return DISP_E_TYPEMISMATCH;
    HRESULT h = convertScalar(src, out, flags, vt, depth);
    if (FAILED(h)) VariantInit(&out);  // a failed scalar conversion owns nothing yet
    return h;
}

}  // namespace

PIX_API HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, std::uint16_t wFlags,
                                  VARTYPE vt) {
    if (!pvargDest || !pvarSrc) return E_INVALIDARG;
    if (!validVariantType(pvarSrc->vt)) return DISP_E_BADVARTYPE;
    // VT_VARIANT is let through by name because convert gives it a meaning of its own; a reference
    // can be a source but not a target.
    if ((vt & VT_BYREF) || (vt != VT_VARIANT && !validVariantType(vt))) return DISP_E_BADVARTYPE;
    // Convert into a fresh variant first: the source may be the destination,
    // and a failure must leave the destination as it was.
    VARIANT result;
    VariantInit(&result);
    HRESULT h = convert(*pvarSrc, result, wFlags, vt, 0);
    // Nothing to free here: convert leaves result empty when it fails.
    if (FAILED(h)) return h;
    // A reference converted in place is simply overwritten: the storage it points to belongs to
    // someone else, and the variant owns nothing itself.
    if (pvargDest != pvarSrc || !(pvarSrc->vt & VT_BYREF)) {
        h = VariantClear(pvargDest);
        // Clearing can fail, for instance on a locked array. The converted value is then released,
        // or its string or reference would leak.
        if (FAILED(h)) {
            VariantClear(&result);
            return h;
        }
    }
    *pvargDest = result;
    // result is not cleared, because its contents now belong to the destination.
    return S_OK;
}
