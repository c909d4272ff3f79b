/*
 * Converts values between the Duktape stack and VARIANTs, in both directions. Going out, toVariant
 * leads to convert, which picks by Duktape type and hands objects on; arrays come back to convert
 * for each item with a depth count, while toArgument writes numbers and booleans itself. Coming
 * in, pushVariant deals with arrays and references before it picks by type tag, and it calls
 * itself for array elements and referenced values. Failures going out are thrown as C++
 * exceptions, whereas an incoming value with no script form becomes undefined. No state is kept
 * between calls.
 */
#include "host/VariantBridge.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "host/DispatchProxy.h"
#include "host/HostObjects.h"
#include "host/OleDate.h"
#include "host/JsString.h"
#include "host/NativeCall.h"
#include "platform/ole/ByteArray.h"

namespace host {

namespace {

// Deep enough for any real list; stops arrays that contain themselves.
constexpr int kMaxNesting = 32;

// Declared ahead because arrayVariant and convert call each other. The argument flag decides only
// what undefined turns into; depth counts the arrays around the value.
ole::Variant convert(duk_context* ctx, duk_idx_t idx, bool argument, int depth);

ole::Variant stringVariant(duk_context* ctx, duk_idx_t idx) {
    const std::u16string text = getUtf16(ctx, idx);
    // The length is passed explicitly, so a NUL character inside the script string does not cut it
    // short.
    BSTR b = SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()));
    if (!b) throw std::bad_alloc();
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = b;
    return ole::Variant::adopt(v);
}

// Also keeps the int32 casts of the callers defined. NaN fails the first test because it never
// equals itself, and infinities fail the range: 7.0 passes, 7.5 and 2147483648 do not.
bool fitsInt32(double d) {
    return std::nearbyint(d) == d && d >= std::numeric_limits<std::int32_t>::min() &&
           d <= std::numeric_limits<std::int32_t>::max();
}

ole::Variant numberVariant(double d) {
    if (fitsInt32(d)) return ole::Variant(static_cast<std::int32_t>(d));
    return ole::Variant(d);
}

ole::Variant arrayVariant(duk_context* ctx, duk_idx_t idx, int depth) {
    // The outermost array has depth 0, so 32 levels convert and the 33rd throws.
    if (depth >= kMaxNesting) throw ScriptError(DUK_ERR_RANGE_ERROR, "Arrays nested too deeply");
    // The pushes in the loop would make a negative index point at something else.
    idx = duk_normalize_index(ctx, idx);
    const auto n = static_cast<ULONG>(duk_get_length(ctx, idx));
    SAFEARRAY* psa = SafeArrayCreateVector(VT_VARIANT, 0, n);
    if (!psa) throw std::bad_alloc();
    // If reading or converting a later item throws, this destructor releases the array along with
    // the items already stored.
    ole::Variant result(psa);  // owns the array from here on
    auto* items = static_cast<VARIANT*>(psa->pvData);
    for (ULONG i = 0; i < n; ++i) {
        duk_dup(ctx, idx);
        // Reading an element can run a getter and so raise a script error, hence the protected
        // call. It consumes the duplicated array and leaves the element in its place, which the
        // duk_pop below removes.
        safeCall(ctx, 1, [i](duk_context* c) -> duk_ret_t {
            duk_get_prop_index(c, -1, i);
            return 1;
        });
        // Passing false makes a hole or an undefined item VT_EMPTY instead of the marker for an
        // omitted argument.
        ole::Variant item = convert(ctx, -1, false, depth + 1);
        duk_pop(ctx);
        VariantClear(&items[i]);
        // Moves the content into the slot, so item has nothing left to release when it goes out of
        // scope.
        item.detach(&items[i]);
    }
    return result;
}

// Whether the buffer at idx is a typed array of other than bytes (an
// ArrayBuffer, a DataView, a Uint8Array and a Uint8ClampedArray are bytes).
bool typedArrayOfNumbers(duk_context* ctx, duk_idx_t idx) {
    if (!duk_is_object(ctx, idx)) return false;  // a plain buffer is bytes
    duk_dup(ctx, idx);
    // Protected: the script may have replaced what is looked up here.
    safeCall(ctx, 1, [](duk_context* c) -> duk_ret_t {
        // An ArrayBuffer or a DataView has no such property and so counts as bytes at once. Only
        // the presence of a number matters, not its value.
        duk_get_prop_string(c, -1, "BYTES_PER_ELEMENT");
        bool numbers = duk_is_number(c, -1);
        duk_pop(c);
        for (const char* name : {"Uint8Array", "Uint8ClampedArray"}) {
            duk_get_global_string(c, name);
            // duk_instanceof throws when its right side is not callable, so the function test has
            // to come first. An Int8Array matches neither name and stays numbers, which keeps its
            // negative items.
            if (numbers && duk_is_function(c, -1) && duk_instanceof(c, -2, -1)) numbers = false;
            duk_pop(c);
        }
        duk_push_boolean(c, numbers);
        return 1;
    });
    const bool numbers = duk_get_boolean(ctx, -1);
    duk_pop(ctx);
    return numbers;
}

// The order of the tests matters: buffers are settled first, and wrapped objects before the
// function test, so a wrapper that is itself callable would still go out as its object. What is
// left at the end, such as a plain {}, is refused.
ole::Variant objectVariant(duk_context* ctx, duk_idx_t idx, int depth) {
    // A typed array of numbers is its numbers, as any array: not its raw bytes.
    if (duk_is_buffer_data(ctx, idx) && typedArrayOfNumbers(ctx, idx)) return arrayVariant(ctx, idx, depth);
    if (duk_is_buffer_data(ctx, idx)) {
        duk_size_t size = 0;
        void* data = duk_get_buffer_data(ctx, idx, &size);
        return ole::makeByteArray(data, size);
    }
    if (DispatchRef* ref = refOf(ctx, idx)) return ole::Variant(ref->disp.get());
    if (DATE date = 0; dateValue(ctx, idx, &date)) {
        VARIANT v;
        VariantInit(&v);
        // Filled in by hand because DATE is a plain double, and the constructor for doubles would
        // tag it as VT_R8.
        v.vt = VT_DATE;
        v.date = date;
        return ole::Variant::adopt(v);
    }
    if (duk_is_function(ctx, idx))
        throw ScriptError(DUK_ERR_TYPE_ERROR, "A function cannot be passed to an automation object");
    if (duk_is_array(ctx, idx)) return arrayVariant(ctx, idx, depth);
    throw ScriptError(DUK_ERR_TYPE_ERROR, "This object cannot be passed to an automation object");
}

ole::Variant convert(duk_context* ctx, duk_idx_t idx, bool argument, int depth) {
    switch (duk_get_type(ctx, idx)) {
        case DUK_TYPE_UNDEFINED:
            // So f(undefined) omits the argument, while the item in f([undefined]) is an empty
            // value.
            return argument ? ole::Variant::missing() : ole::Variant();
        case DUK_TYPE_NULL: {
            VARIANT v;
            VariantInit(&v);
            v.vt = VT_NULL;
            return ole::Variant::adopt(v);
        }
        case DUK_TYPE_BOOLEAN:
            return ole::Variant(static_cast<bool>(duk_get_boolean(ctx, idx)));
        case DUK_TYPE_NUMBER:
            return numberVariant(duk_get_number(ctx, idx));
        case DUK_TYPE_STRING:
            // Duktape reports symbols as strings, so without this test a symbol would go out as
            // text.
            if (duk_is_symbol(ctx, idx))
                throw ScriptError(DUK_ERR_TYPE_ERROR, "A symbol cannot be passed to an automation object");
            return stringVariant(ctx, idx);
        case DUK_TYPE_BUFFER:
        case DUK_TYPE_OBJECT:
            return objectVariant(ctx, idx, depth);
        // Reached by Duktape's pointer and lightfunc types, and by an index with no value.
        default:
            throw ScriptError(DUK_ERR_TYPE_ERROR, "This value cannot be passed to an automation object");
    }
}

// The bytes are copied, so the script's array stays valid after the SAFEARRAY is gone. The view
// keeps the buffer beneath it alive, which lets the last line drop that buffer from the stack.
void pushByteArray(duk_context* ctx, const void* data, std::size_t n) {
    void* buf = duk_push_fixed_buffer(ctx, n);
    if (n) std::memcpy(buf, data, n);
    duk_push_buffer_object(ctx, -1, 0, n, DUK_BUFOBJ_UINT8ARRAY);
    duk_remove(ctx, -2);
}

// The product over all dimensions: 2 by 3 gives 6, and one empty dimension gives 0. Without the
// first test an array of no dimensions would count as 1.
std::size_t elementCount(const SAFEARRAY* psa) {
    if (psa->cDims == 0) return 0;
    std::size_t n = 1;
    for (std::uint16_t d = 0; d < psa->cDims; ++d) n *= psa->rgsabound[d].cElements;
    return n;
}

// Types whose elements can be copied as raw bytes into a VARIANT's value. VT_UI1 and VT_VARIANT
// are missing because pushSafeArray handles them before it asks; elements of other types become
// undefined.
bool plainElement(VARTYPE t) {
    switch (t) {
        case VT_I1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4: case VT_INT: case VT_UINT:
        case VT_R4: case VT_R8: case VT_CY: case VT_DATE: case VT_BSTR: case VT_BOOL: case VT_ERROR:
        case VT_I8: case VT_UI8: case VT_DISPATCH: case VT_UNKNOWN:
            return true;
        default:
            return false;
    }
}

// Records the array's shape on the script array at the stack top when a plain
// array cannot tell it (VBArray reads it).
void recordShape(duk_context* ctx, const SAFEARRAY* psa) {
    // Otherwise a list of [lower bound, count] pairs is stored, first dimension first: bounds 1 to
    // 2 and 0 to 4 are kept as [[1, 2], [0, 5]].
    if (psa->cDims == 1 && psa->rgsabound[0].lLbound == 0) return;
    duk_push_array(ctx);
    for (std::uint16_t d = 0; d < psa->cDims; ++d) {
        const SAFEARRAYBOUND& b = psa->rgsabound[psa->cDims - 1 - d];  // stored last dimension first
        duk_push_array(ctx);
        duk_push_int(ctx, b.lLbound);
        duk_put_prop_index(ctx, -2, 0);
        duk_push_uint(ctx, b.cElements);
        duk_put_prop_index(ctx, -2, 1);
        duk_put_prop_index(ctx, -2, d);
    }
    duk_put_prop_literal(ctx, -2, kArrayBounds);
}

void pushSafeArray(duk_context* ctx, SAFEARRAY* psa, VARTYPE elementType) {
    if (!psa) {
        duk_push_null(ctx);
        return;
    }
    const std::size_t n = elementCount(psa);
    if (elementType == VT_UI1 || (elementType == VT_I1 && psa->cbElements == 1)) {
        pushByteArray(ctx, psa->pvData, n);
        recordShape(ctx, psa);
        return;
    }
    duk_push_array(ctx);
    const auto* bytes = static_cast<const std::uint8_t*>(psa->pvData);
    for (std::size_t i = 0; i < n; ++i) {
        // Elements are taken in memory order with cbElements as the step, so item 3 of a VT_I4
        // array starts at byte 12. Several dimensions therefore end up in one flat script array.
        const std::uint8_t* item = bytes + i * psa->cbElements;
        if (elementType == VT_VARIANT) {
            pushVariant(ctx, *reinterpret_cast<const VARIANT*>(item));
        } else if (plainElement(elementType) && psa->cbElements <= sizeof(std::int64_t)) {
            VARIANT v;  // a view of the element: pushVariant takes no ownership
            VariantInit(&v);
            v.vt = elementType;
            // The members of the value union share one address, so copying to its start fills
            // whichever member the tag selects; the size test above keeps the copy within 8 bytes.
            // There is no VariantClear afterwards, since a string or object here still belongs to
            // the array.
            std::memcpy(&v.llVal, item, psa->cbElements);
            pushVariant(ctx, v);
        } else {
            duk_push_undefined(ctx);
        }
        duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(i));
    }
    recordShape(ctx, psa);
}

void pushUnknown(duk_context* ctx, IUnknown* unk) {
    ole::ComPtr<IDispatch> disp;
    // disp stays empty when unk is null or offers no IDispatch, and both cases read as null in the
    // script.
    if (unk) unk->QueryInterface(IID_IDispatch, disp.putVoid());
    if (disp)
        pushDispatch(ctx, std::move(disp), {});
    else
        duk_push_null(ctx);
}

// Anything without a direct script form: its number, or failing that its text.
void pushConverted(duk_context* ctx, const VARIANT& v) {
    VARIANT out;
    VariantInit(&out);
    if (VariantChangeType(&out, &v, 0, VT_R8) == S_OK) {
        duk_push_number(ctx, out.dblVal);
    } else if (VariantChangeType(&out, &v, 0, VT_BSTR) == S_OK) {
        pushUtf16(ctx, {out.bstrVal ? out.bstrVal : u"", SysStringLen(out.bstrVal)});
    } else {
        duk_push_undefined(ctx);
    }
    // Has to follow the push, because the text handed to pushUtf16 points into out.
    VariantClear(&out);
}

}  // namespace

ole::Variant toVariant(duk_context* ctx, duk_idx_t idx) { return convert(ctx, idx, true, 0); }

// The number and boolean cases must give the same result as convert, so change both together. The
// old content of out is overwritten without being released, which is why it has to be empty on
// entry.
void toArgument(duk_context* ctx, duk_idx_t idx, VARIANT& out) {
    switch (duk_get_type(ctx, idx)) {
        case DUK_TYPE_NUMBER: {
            const double d = duk_get_number(ctx, idx);
            if (fitsInt32(d)) {
                out.vt = VT_I4;
                out.lVal = static_cast<std::int32_t>(d);
            } else {
                out.vt = VT_R8;
                out.dblVal = d;
            }
            return;
        }
        case DUK_TYPE_BOOLEAN:
            out.vt = VT_BOOL;
            out.boolVal = duk_get_boolean(ctx, idx) ? VARIANT_TRUE : VARIANT_FALSE;
            return;
        default:
            // convert finishes before out is touched, so out is unchanged if it throws.
            convert(ctx, idx, true, 0).detach(&out);
    }
}

void pushVariant(duk_context* ctx, const VARIANT& v) {
    // Tested first because the array flag is combined with an element type and perhaps VT_BYREF;
    // the mask strips both flags. A null pointer at either level reads as null.
    if (v.vt & VT_ARRAY) {
        pushSafeArray(ctx, (v.vt & VT_BYREF) ? (v.pparray ? *v.pparray : nullptr) : v.parray,
                      v.vt & VT_TYPEMASK);
        return;
    }
    // Must precede the general by-reference case: this points to a whole VARIANT, which is
    // followed in place without a copy.
    if (v.vt == (VT_BYREF | VT_VARIANT)) {
        if (v.pvarVal)
            pushVariant(ctx, *v.pvarVal);
        else
            duk_push_undefined(ctx);
        return;
    }
    if (v.vt & VT_BYREF) {
        VARIANT copy;
        VariantInit(&copy);
        // Fetches the referenced value into a copy. Refusing a copy that is still a reference
        // keeps this from recursing without end.
        if (VariantCopyInd(&copy, &v) == S_OK && !(copy.vt & VT_BYREF))
            pushVariant(ctx, copy);
        else
            duk_push_undefined(ctx);
        VariantClear(&copy);
        return;
    }
    switch (v.vt) {
        case VT_EMPTY: duk_push_undefined(ctx); break;
        case VT_NULL: duk_push_null(ctx); break;
        case VT_BOOL: duk_push_boolean(ctx, v.boolVal != VARIANT_FALSE); break;
        // Whether plain char is signed depends on the platform; the cast keeps -1 from reading as
        // 255.
        case VT_I1: duk_push_int(ctx, static_cast<signed char>(v.cVal)); break;
        case VT_UI1: duk_push_uint(ctx, v.bVal); break;
        case VT_I2: duk_push_int(ctx, v.iVal); break;
        case VT_UI2: duk_push_uint(ctx, v.uiVal); break;
        case VT_I4: case VT_INT: duk_push_int(ctx, v.lVal); break;
        case VT_UI4: case VT_UINT: duk_push_uint(ctx, v.ulVal); break;
        // Script numbers are doubles, so 64-bit integers beyond 2^53 are rounded.
        case VT_I8: duk_push_number(ctx, static_cast<double>(v.llVal)); break;
        case VT_UI8: duk_push_number(ctx, static_cast<double>(v.ullVal)); break;
        case VT_R4: duk_push_number(ctx, v.fltVal); break;
        case VT_R8: duk_push_number(ctx, v.dblVal); break;
        case VT_DATE: pushDate(ctx, v.date); break;
        // Currency is an integer count of ten-thousandths: 12345 reads as 1.2345.
        case VT_CY: duk_push_number(ctx, static_cast<double>(v.cyVal.int64) / 10000.0); break;
        case VT_BSTR: pushUtf16(ctx, {v.bstrVal ? v.bstrVal : u"", SysStringLen(v.bstrVal)}); break;
        case VT_ERROR:
            // The marker for an omitted argument comes back as undefined, matching the way out;
            // other error codes are pushed as numbers.
            if (v.scode == DISP_E_PARAMNOTFOUND)
                duk_push_undefined(ctx);
            else
                duk_push_int(ctx, v.scode);
            break;
        case VT_DISPATCH:
            if (v.pdispVal)
                pushDispatch(ctx, ole::ComPtr<IDispatch>(v.pdispVal), {});
            else
                duk_push_null(ctx);
            break;
        case VT_UNKNOWN: pushUnknown(ctx, v.punkVal); break;
        default: pushConverted(ctx, v); break;
    }
}

// Rules out the objects that convert on their own, along with functions and errors. toVariant
// throws for a plain {}, so a caller has to ask this before converting.
bool isOutHolder(duk_context* ctx, duk_idx_t idx) {
    return duk_get_type(ctx, idx) == DUK_TYPE_OBJECT && !duk_is_array(ctx, idx) && !duk_is_function(ctx, idx) &&
           !duk_is_buffer_data(ctx, idx) && !refOf(ctx, idx) && !duk_is_error(ctx, idx) && !isDate(ctx, idx);
}

}  // namespace host
