/*
 * Converts values both ways between Python and VARIANTs. toVariant picks a variant type from the
 * Python type and hands text, buffers and decimals to helpers that allocate or scale. fromVariant
 * first follows references, then copies the value out or takes its own reference to an object, and
 * never clears what it was given. Arrays go to arrayToPython, which calls fromVariant again for
 * elements that are not bytes. Both directions share one cached decimal.Decimal class.
 */
#include "python/Convert.h"

#include <cstring>
#include <string>

#include "platform/ole/Api.h"
#include "python/DispatchObject.h"

namespace pyx {
namespace {

// Gives a borrowed reference, or null with an exception set. After a failed lookup the cache stays
// null, so the next call tries again.
PyObject* decimalType() {
    static PyObject* type = nullptr;  // kept for the process's life
    if (!type) {
        PyObject* module = PyImport_ImportModule("decimal");
        if (!module) return nullptr;
        type = PyObject_GetAttrString(module, "Decimal");
        Py_DECREF(module);
    }
    return type;
}

// A failed class lookup counts as "not a decimal" and its exception is dropped, so toVariant goes
// on to its own TypeError.
bool isDecimal(PyObject* value) {
    // Only a module already imported by the caller can have made a Decimal.
    PyObject* modules = PyImport_GetModuleDict();
    if (!PyDict_GetItemString(modules, "decimal")) return false;
    PyObject* type = decimalType();
    if (!type) {
        PyErr_Clear();
        return false;
    }
    return PyObject_IsInstance(value, type) == 1;
}

// Converts code point by code point. A lone surrogate is below 0x10000 and goes through as one
// unit; fromVariant lets it back in with "surrogatepass".
bool stringToBstr(PyObject* value, VARIANT* out) {
    const Py_ssize_t length = PyUnicode_GET_LENGTH(value);
    const int kind = PyUnicode_KIND(value);
    const void* data = PyUnicode_DATA(value);
    std::u16string text;
    text.reserve(std::size_t(length));
    for (Py_ssize_t i = 0; i < length; ++i) {
        const Py_UCS4 c = PyUnicode_READ(kind, data, i);
        if (c < 0x10000) {
            text += char16_t(c);
        } else {
            // U+1F600 leaves 0xF600 after the subtraction: the high part 0x3D gives 0xD83D, the
            // low part 0x200 gives 0xDE00.
            text += char16_t(0xD800 + ((c - 0x10000) >> 10));
            text += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    // Counts UTF-16 units, not Python characters, since pairs may double the length. 0x3FFFFFF0
    // units take 0x7FFFFFE0 bytes, which still fits a signed 32-bit size.
    if (text.size() > 0x3FFFFFF0u) {
        PyErr_SetString(PyExc_OverflowError, "text too long to pass");
        return false;
    }
    BSTR b = SysAllocStringLen(text.data(), std::uint32_t(text.size()));
    if (!b) {
        PyErr_NoMemory();
        return false;
    }
    // Set only once the string exists: on failure the variant stays empty, as toVariant
    // initialized it, and clearing it frees nothing.
    out->vt = VT_BSTR;
    out->bstrVal = b;
    return true;
}

// Asks for contiguous memory so that one memcpy is enough; a strided view such as
// memoryview(b)[::2] fails here with Python's own exception. A buffer of several dimensions
// becomes one flat array.
bool bufferToArray(PyObject* value, VARIANT* out) {
    Py_buffer view;
    if (PyObject_GetBuffer(value, &view, PyBUF_FORMAT | PyBUF_C_CONTIGUOUS) != 0) return false;
    const char* format = view.format ? view.format : "B";
    // Size alone does not decide: a '?' buffer also has items of one byte but is refused for its
    // format.
    const bool bytes = view.itemsize == 1 && (std::strcmp(format, "B") == 0 || std::strcmp(format, "b") == 0 ||
                                              std::strcmp(format, "c") == 0);
    bool ok = false;
    if (!bytes) {
        PyErr_Format(PyExc_TypeError, "only buffers of bytes can be passed, not of items '%s'", format);
    } else if (std::uint64_t(view.len) > 0x7FFFFFFFu) {
        PyErr_SetString(PyExc_OverflowError, "byte array too long to pass");
    } else if (SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, ULONG(view.len))) {
        void* data = nullptr;
        if (SUCCEEDED(SafeArrayAccessData(array, &data))) {
            // An empty buffer may have a null pointer, which memcpy must not get even for zero
            // bytes.
            if (view.len) std::memcpy(data, view.buf, std::size_t(view.len));
            // The access lock has to go before the variant takes the array over, because a locked
            // array cannot be destroyed when the caller clears it.
            SafeArrayUnaccessData(array);
            out->vt = VT_ARRAY | VT_UI1;
            out->parray = array;
            ok = true;
        } else {
            SafeArrayDestroy(array);
            PyErr_NoMemory();
        }
    } else {
        PyErr_NoMemory();
    }
    PyBuffer_Release(&view);
    return ok;
}

// With the default half-even rounding, Decimal("12.34565") becomes 123456.5, then 123456, which
// stands for 12.3456. NaN and infinity fail in the conversion to int.
bool decimalToCurrency(PyObject* value, VARIANT* out) {
    // Scaled by 10 000 and rounded as the decimal context rounds.
    PyObject* scaled = PyObject_CallMethod(value, "scaleb", "i", 4);
    PyObject* whole = scaled ? PyObject_CallMethod(scaled, "to_integral_value", nullptr) : nullptr;
    PyObject* number = whole ? PyNumber_Long(whole) : nullptr;
    Py_XDECREF(scaled);
    Py_XDECREF(whole);
    if (!number) return false;
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(number, &overflow);
    Py_DECREF(number);
    // -1 is also a proper result (Decimal("-0.0001")), so only a pending exception marks it as an
    // error. Overflow sets none by itself, hence the message below. The largest amount is
    // 922337203685477.5807.
    if (overflow || (v == -1 && PyErr_Occurred())) {
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_OverflowError, "amount too large for a currency value");
        return false;
    }
    out->vt = VT_CY;
    out->cyVal.int64 = v;
    return true;
}

// The size an array's elements of this type must have (0: not readable).
std::size_t elementSize(VARTYPE element) {
    switch (element) {
        case VT_I1: case VT_UI1: return 1;
        case VT_I2: case VT_UI2: case VT_BOOL: return 2;
        case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: return 4;
        case VT_I8: case VT_UI8: case VT_R8: case VT_DATE: case VT_CY: return 8;
        case VT_BSTR: case VT_DISPATCH: case VT_UNKNOWN: return sizeof(void*);
        case VT_VARIANT: return sizeof(VARIANT);
        // Types not listed, VT_DECIMAL among them, make arrayToPython refuse the array.
        default: return 0;
    }
}

// Flattens all dimensions in storage order: bounds of 2 and 3 give one list of 6 items. A null
// array gives empty bytes whatever its element type.
PyObject* arrayToPython(SAFEARRAY* array, VARTYPE element) {
    if (!array) return PyBytes_FromStringAndSize(nullptr, 0);
    std::uint64_t count = array->cDims ? 1 : 0;
    for (std::uint16_t d = 0; d < array->cDims; ++d) count *= array->rgsabound[d].cElements;
    // Checked before any element is touched: the loop below steps by cbElements and copies that
    // many bytes into the 8-byte value slot of a VARIANT, so a wrong size would overrun it.
    if (elementSize(element) == 0 || array->cbElements != elementSize(element)) {
        PyErr_Format(PyExc_TypeError, "an array of variant type %d cannot be read", int(element));
        return nullptr;
    }
    void* data = nullptr;
    // From here on, each way out has to release this access again.
    if (FAILED(SafeArrayAccessData(array, &data))) {
        PyErr_SetString(PyExc_ValueError, "the array returned cannot be read");
        return nullptr;
    }
    if (count > 0 && !data) {
        SafeArrayUnaccessData(array);
        PyErr_SetString(PyExc_ValueError, "the array returned has no data");
        return nullptr;
    }
    PyObject* result = nullptr;
    // Signed bytes come out as bytes too, so an element of -1 reads as 255.
    if (element == VT_UI1 || element == VT_I1) {
        result = count > std::uint64_t(PY_SSIZE_T_MAX) ? PyErr_NoMemory()
                                                       : PyBytes_FromStringAndSize(static_cast<const char*>(data),
                                                                                   Py_ssize_t(count));
    } else if (count > std::uint64_t(PY_SSIZE_T_MAX)) {
        PyErr_NoMemory();
    } else if ((result = PyList_New(Py_ssize_t(count)))) {
        const std::size_t size = array->cbElements;
        for (std::uint64_t i = 0; i < count; ++i) {
            const char* at = static_cast<const char*>(data) + i * size;
            PyObject* item;
            if (element == VT_VARIANT) {
                // Read in place; an element that is itself an array comes back as a nested list or
                // bytes.
                item = fromVariant(*reinterpret_cast<const VARIANT*>(at));
            } else {
                VARIANT v;
                VariantInit(&v);
                v.vt = element;
                std::memcpy(&v.llVal, at, size);
                item = fromVariant(v);  // borrowed contents: not cleared
            }
            if (!item) {
                // Frees the items made so far and leaves result null, so the element's exception
                // reaches the caller.
                Py_CLEAR(result);
                break;
            }
            PyList_SET_ITEM(result, Py_ssize_t(i), item);
        }
    }
    SafeArrayUnaccessData(array);
    return result;
}

// The reverse of decimalToCurrency: 123456 gives Decimal("12.3456"). Trailing zeros stay, so 50000
// gives Decimal("5.0000").
PyObject* currencyToPython(std::int64_t cy) {
    PyObject* type = decimalType();
    if (!type) return nullptr;
    PyObject* whole = PyObject_CallFunction(type, "L", static_cast<long long>(cy));
    if (!whole) return nullptr;
    PyObject* result = PyObject_CallMethod(whole, "scaleb", "i", -4);
    Py_DECREF(whole);
    return result;
}

}  // namespace

bool toVariant(PyObject* value, VARIANT* out) {
    VariantInit(out);
    if (value == Py_None) {
        out->vt = VT_NULL;
        return true;
    }
    // Has to come before the int test, because Python's bool is a subclass of int and True would
    // go out as the number 1.
    if (PyBool_Check(value)) {
        out->vt = VT_BOOL;
        out->boolVal = value == Py_True ? VARIANT_TRUE : VARIANT_FALSE;
        return true;
    }
    if (PyLong_Check(value)) {
        int overflow = 0;
        const long long v = PyLong_AsLongLongAndOverflow(value, &overflow);
        if (!overflow) {
            if (v == -1 && PyErr_Occurred()) return false;
            // 2147483647 is the last value sent as VT_I4; 2147483648 goes as VT_I8.
            if (v >= INT32_MIN && v <= INT32_MAX) {
                out->vt = VT_I4;
                out->lVal = std::int32_t(v);
            } else {
                out->vt = VT_I8;
                out->llVal = v;
            }
            return true;
        }
        // Reached only outside the signed 64-bit range. 2**63 fits here as VT_UI8; 2**64 and large
        // negative numbers leave Python's OverflowError set.
        const unsigned long long u = PyLong_AsUnsignedLongLong(value);
        if (u == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return false;
        out->vt = VT_UI8;
        out->ullVal = u;
        return true;
    }
    if (PyFloat_Check(value)) {
        out->vt = VT_R8;
        out->dblVal = PyFloat_AS_DOUBLE(value);
        return true;
    }
    if (PyUnicode_Check(value)) return stringToBstr(value, out);
    if (isDispatchObject(value)) {
        IDispatch* disp = dispatchOf(value);
        // This reference belongs to the VARIANT and is released when the caller clears it.
        disp->AddRef();
        out->vt = VT_DISPATCH;
        out->pdispVal = disp;
        return true;
    }
    if (PyObject_CheckBuffer(value)) return bufferToArray(value, out);
    if (isDecimal(value)) return decimalToCurrency(value, out);
    PyErr_Format(PyExc_TypeError, "a %.200s cannot be passed to an automation object", Py_TYPE(value)->tp_name);
    return false;
}

PyObject* fromVariant(const VARIANT& v) {
    const VARIANT* p = &v;
    // Follows references to whole variants until a real value or a null pointer is reached; null
    // reads as None.
    while (p->vt == (VT_BYREF | VT_VARIANT)) {
        if (!p->pvarVal) Py_RETURN_NONE;
        p = p->pvarVal;
    }
    if (p->vt & VT_BYREF) {
        if (!p->byref) Py_RETURN_NONE;
        const VARTYPE base = p->vt & ~VT_BYREF;
        if (base & VT_ARRAY) return arrayToPython(*p->pparray, base & VT_TYPEMASK);
        VARIANT plain;
        VariantInit(&plain);
        plain.vt = base;
        // Copies no more than the referenced variable holds: a VT_I2 reference points at 2 bytes,
        // and reading 8 would run past it.
        std::size_t size = 8;
        switch (base) {
            case VT_I1: case VT_UI1: size = 1; break;
            case VT_I2: case VT_UI2: case VT_BOOL: size = 2; break;
            case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: size = 4; break;
            default: size = 8; break;
        }
        std::memcpy(&plain.llVal, p->byref, size);
        return fromVariant(plain);  // borrowed contents
    }
    if (p->vt & VT_ARRAY) return arrayToPython(p->parray, p->vt & VT_TYPEMASK);
    switch (p->vt) {
        case VT_EMPTY:
        case VT_NULL: Py_RETURN_NONE;
        // The cast fixes the sign, since plain char is unsigned on some platforms: 0xFF reads as
        // -1.
        case VT_I1: return PyLong_FromLong(static_cast<signed char>(p->cVal));
        case VT_UI1: return PyLong_FromLong(p->bVal);
        case VT_I2: return PyLong_FromLong(p->iVal);
        case VT_UI2: return PyLong_FromLong(p->uiVal);
        case VT_I4:
        case VT_INT: return PyLong_FromLong(p->lVal);
        case VT_UI4:
        case VT_UINT: return PyLong_FromUnsignedLong(p->ulVal);
        case VT_I8: return PyLong_FromLongLong(p->llVal);
        case VT_UI8: return PyLong_FromUnsignedLongLong(p->ullVal);
        case VT_ERROR: return PyLong_FromLong(p->scode);
        case VT_R4: return PyFloat_FromDouble(p->fltVal);
        case VT_R8:
        // A date comes out as its raw day number, not as a datetime.
        case VT_DATE: return PyFloat_FromDouble(p->dblVal);
        case VT_BOOL: return PyBool_FromLong(p->boolVal != 0);
        case VT_CY: return currencyToPython(p->cyVal.int64);
        case VT_BSTR: {
            // A null BSTR is by convention the same as an empty string.
            if (!p->bstrVal) return PyUnicode_FromStringAndSize("", 0);
            // With the order given, a leading U+FEFF stays in the text; with 0 the decoder would
            // consume it as a byte order mark.
            int order = -1;  // little-endian, as the runtime stores it
            return PyUnicode_DecodeUTF16(reinterpret_cast<const char*>(p->bstrVal),
                                         Py_ssize_t(SysStringLen(p->bstrVal)) * 2, "surrogatepass", &order);
        }
        case VT_DISPATCH:
        case VT_UNKNOWN: {
            if (!p->punkVal) Py_RETURN_NONE;
            IDispatch* disp = nullptr;
            // The query yields a reference of its own, so the caller may still clear v after the
            // wrapper has been made.
            if (FAILED(p->punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&disp))) || !disp) {
                PyErr_SetString(PyExc_TypeError, "the object returned offers no IDispatch");
                return nullptr;
            }
            return wrapDispatch(disp, nullptr);  // takes over the reference
        }
        default:
            PyErr_Format(PyExc_TypeError, "a value of variant type %d cannot be read", int(p->vt));
            return nullptr;
    }
}

}  // namespace pyx
