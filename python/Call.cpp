/*
 * Carries Python property reads, property writes and method calls over to IDispatch::Invoke and
 * brings the results back. callMember picks the shape to call, places positional and keyword
 * arguments in CallSlots by declared position, binds the out parameters, and then lets invoke hand
 * them over; members without type information take the shorter way through callUntyped. The slots
 * own the VARIANTs until the Python result has been built. Failures leave a Python exception set
 * and are reported as a null pointer, or as -1 from setProperty.
 */
#include "python/Call.h"

#include <array>
#include <string>

#include "platform/ole/Api.h"
#include "python/Convert.h"
#include "python/Failure.h"

namespace pyx {
namespace {

// The arrays of a call have this fixed size, and CallSlots does not check it: callers must refuse
// larger counts before they construct one.
constexpr std::size_t kMaxArgs = 32;

// Changes only A to Z, whatever the locale; the bytes of non-ASCII UTF-8 characters stay as they
// are.
std::string lowerAscii(const char* s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return out;
}

// The VARIANTs of one call: owned values are cleared when it is over; a slot
// that refers to an out value's store is not. Only the slots a member can
// use are touched.
struct CallSlots {
    // Slots are in declared order. After bindOut an in slot can hold the address of its neighbour
    // in out, so the object must not be copied or moved from then on.
    std::array<VARIANT, kMaxArgs> in;
    std::array<VARIANT, kMaxArgs> out;
    std::array<bool, kMaxArgs> given{};
    std::array<bool, kMaxArgs> reference{};
    VARIANT result;
    std::size_t used;

    explicit CallSlots(std::size_t n) : used(n) {
        for (std::size_t i = 0; i < used; ++i) {
            VariantInit(&in[i]);
            in[i].vt = VT_ERROR;  // how an omitted argument looks
            in[i].scode = DISP_E_PARAMNOTFOUND;
            VariantInit(&out[i]);
        }
        VariantInit(&result);
    }
    ~CallSlots() {
        for (std::size_t i = 0; i < used; ++i) {
            // A reference slot only points into out, whose value is cleared on the next line.
            if (!reference[i] && in[i].vt != VT_ERROR) VariantClear(&in[i]);
            if (out[i].vt != VT_EMPTY) VariantClear(&out[i]);
        }
        if (result.vt != VT_EMPTY) VariantClear(&result);
    }
};

PyObject* invoke(DispatchObject* self, const std::string& name, DISPID id, std::uint16_t flags, CallSlots& s,
                 std::size_t count, bool namedValue) {
    // Invoke expects the arguments last to first: a, b, c are passed as c, b, a. These are plain
    // copies of the VARIANTs; ownership stays with the slots, so they must not be cleared here.
    std::array<VARIANT, kMaxArgs> reversed;
    for (std::size_t i = 0; i < count; ++i) reversed[i] = s.in[count - 1 - i];
    // The one named argument belongs to the first element of the reversed array, which is the last
    // declared one: the value being set, after any indexes.
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed.data(), namedValue ? &putId : nullptr, std::uint32_t(count), namedValue ? 1u : 0u};
    EXCEPINFO ei{};
    std::uint32_t argErr = 0;
    const HRESULT hr = self->disp->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, flags, &params, &s.result, &ei, &argErr);
    if (FAILED(hr)) return raiseInvokeFailure(hr, ei, argErr, std::uint32_t(count), name, sourceOf(self));
    // None only signals success. The caller releases it and takes the real result from s.result.
    Py_RETURN_NONE;
}

PyObject* callUntyped(DispatchObject* self, const Member& m, PyObject* args, PyObject* kwargs) {
    if (kwargs && PyDict_GET_SIZE(kwargs) > 0) {
        PyErr_Format(PyExc_TypeError, "%s() of an object without type information takes no keyword arguments",
                     m.name.c_str());
        return nullptr;
    }
    const Py_ssize_t n = PyTuple_GET_SIZE(args);
    if (std::size_t(n) > kMaxArgs) {
        PyErr_Format(PyExc_TypeError, "%s() takes at most %d arguments", m.name.c_str(), int(kMaxArgs));
        return nullptr;
    }
    CallSlots s{std::size_t(n)};
    for (Py_ssize_t k = 0; k < n; ++k)
        if (!toVariant(PyTuple_GET_ITEM(args, k), &s.in[std::size_t(k)])) return nullptr;
    // Without type information it is unknown whether the name is a method or a property, so both
    // flags are passed and the object decides.
    PyObject* ok = invoke(self, m.name, m.id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, s, std::size_t(n), false);
    if (!ok) return nullptr;
    Py_DECREF(ok);
    return fromVariant(s.result);
}

// Where a keyword argument goes: the index of the passed parameter it names.
Py_ssize_t parameterNamed(const Shape& shape, PyObject* key) {
    // If the conversion to UTF-8 fails, Python's error is already set. The caller tells that apart
    // from an unknown name, which gives -1 without an error.
    const char* text = PyUnicode_Check(key) ? PyUnicode_AsUTF8(key) : nullptr;
    if (!text) return -1;
    const std::string lower = lowerAscii(text);
    for (std::size_t j = 0; j < shape.params.size(); ++j)
        if (shape.params[j].passed() && shape.params[j].named && lowerAscii(shape.params[j].name.c_str()) == lower) return Py_ssize_t(j);
    return -1;
}

// An [out] parameter's slot: a reference to its store, which holds the value
// passed in for an [in, out] one.
bool bindOut(CallSlots& s, std::size_t j, const ParamInfo& p) {
    const VARTYPE base = p.vt & ~VT_BYREF;
    if (s.given[j]) {
        // The value moves to the store, and resetting the in slot leaves it with a single owner.
        // Otherwise the destructor could clear the same value twice.
        s.out[j] = s.in[j];
        VariantInit(&s.in[j]);
        if (base != VT_VARIANT && s.out[j].vt != base) {
            // Converting into a separate VARIANT keeps the old value intact in the store if it
            // fails, where the destructor still clears it.
            VARIANT converted;
            VariantInit(&converted);
            if (FAILED(VariantChangeType(&converted, &s.out[j], 0, base))) {
                PyErr_Format(PyExc_TypeError, "argument '%s' cannot be converted to its declared type", p.name.c_str());
                return false;
            }
            VariantClear(&s.out[j]);
            s.out[j] = converted;
        }
    } else if (base != VT_VARIANT) {
        s.out[j].vt = base;
    }
    s.reference[j] = true;
    if (base == VT_VARIANT) {
        s.in[j].vt = VT_BYREF | VT_VARIANT;
        s.in[j].pvarVal = &s.out[j];
    } else {
        s.in[j].vt = VT_BYREF | base;
        // The address of llVal serves for the other members of the same union too; the vt set
        // above tells the object which type to read and write there.
        s.in[j].byref = &s.out[j].llVal;
    }
    return true;
}

}  // namespace

PyObject* getProperty(DispatchObject* self, const Member& m) {
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO ei{};
    std::uint32_t argErr = 0;
    const HRESULT hr =
        self->disp->Invoke(m.id, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &result, &ei, &argErr);
    if (FAILED(hr)) return raiseInvokeFailure(hr, ei, argErr, 0, m.name, sourceOf(self));
    // The Python value has to be made before the VARIANT is cleared; a failed conversion returns
    // null but still passes through the clear.
    PyObject* value = fromVariant(result);
    VariantClear(&result);
    return value;
}

int setProperty(DispatchObject* self, const Member& m, PyObject* value) {
    VARIANT v;
    if (!toVariant(value, &v)) {
        VariantClear(&v);
        return -1;
    }
    // An object goes by reference if the member has a putref setter. Other values do so only when
    // putref is the sole setter; with both setters a number uses the plain put.
    const bool byReference = (v.vt == VT_DISPATCH && m.putref) || (m.putref && !m.put);
    DISPID putId = DISPID_PROPERTYPUT;
    // A property put has to name its value with DISPID_PROPERTYPUT, and the by-reference form
    // needs this as well.
    DISPPARAMS params{&v, &putId, 1, 1};
    EXCEPINFO ei{};
    std::uint32_t argErr = 0;
    const HRESULT hr = self->disp->Invoke(m.id, GUID_NULL, LOCALE_USER_DEFAULT,
                                          byReference ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT, &params,
                                          nullptr, &ei, &argErr);
    VariantClear(&v);
    if (FAILED(hr)) {
        raiseInvokeFailure(hr, ei, argErr, 1, m.name, sourceOf(self));
        return -1;
    }
    return 0;
}

PyObject* callMember(DispatchObject* self, const Attribute& a, PyObject* args, PyObject* kwargs) {
    const Member& m = *a.member;
    if (!m.typed) return callUntyped(self, m, args, kwargs);
    const Shape* shape = nullptr;
    std::uint16_t flags = 0;
    // An indexed setter comes first, then a method, then a property getter called with arguments.
    // If none applies, shape stays null and the call is refused below.
    if (a.indexedSetter) {
        shape = m.setter();
        flags = m.put ? DISPATCH_PROPERTYPUT : DISPATCH_PROPERTYPUTREF;
    } else if (m.func) {
        shape = &*m.func;
        flags = DISPATCH_METHOD;
    } else if (m.get) {
        shape = &*m.get;
        flags = DISPATCH_PROPERTYGET;
    }
    const std::string name = a.indexedSetter ? "Set" + m.name : m.name;
    if (!shape || shape->params.size() > kMaxArgs) {
        PyErr_Format(PyExc_TypeError, "%s cannot be called", name.c_str());
        return nullptr;
    }
    const std::size_t n = shape->params.size();

    CallSlots s(n);
    // Positional arguments go to the parameters the caller passes, in order.
    const Py_ssize_t positional = PyTuple_GET_SIZE(args);
    // This check also bounds the search for the next passed parameter below, which has no end test
    // of its own and relies on passedCount agreeing with passed().
    if (std::size_t(positional) > shape->passedCount) {
        PyErr_Format(PyExc_TypeError, "%s() takes at most %zu arguments (%zd given)", name.c_str(),
                     shape->passedCount, positional);
        return nullptr;
    }
    std::size_t j = 0;
    // If the first and third parameters are passed and the second is not, two positional arguments
    // land in slots 0 and 2.
    for (Py_ssize_t k = 0; k < positional; ++k, ++j) {
        while (!shape->params[j].passed()) ++j;
        if (!toVariant(PyTuple_GET_ITEM(args, k), &s.in[j])) return nullptr;
        s.given[j] = true;
    }
    if (kwargs) {
        Py_ssize_t pos = 0;
        PyObject *key, *value;
        while (PyDict_Next(kwargs, &pos, &key, &value)) {
            const Py_ssize_t at = parameterNamed(*shape, key);
            if (at < 0) {
                if (!PyErr_Occurred())
                    PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", name.c_str(), key);
                return nullptr;
            }
            // Catches a keyword that repeats a positional argument, and two keywords that differ
            // only in case, such as Width and width.
            if (s.given[std::size_t(at)]) {
                PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%s'", name.c_str(),
                             shape->params[std::size_t(at)].name.c_str());
                return nullptr;
            }
            VariantClear(&s.in[std::size_t(at)]);
            if (!toVariant(value, &s.in[std::size_t(at)])) return nullptr;
            s.given[std::size_t(at)] = true;
        }
    }
    std::size_t count = 0;
    // Runs after all arguments are placed, because bindOut moves a given value out of its in slot.
    // With four parameters, none returned and the first and third given, count ends at 3: the
    // second goes out marked as omitted and the fourth is not sent.
    for (std::size_t i = 0; i < n; ++i) {
        const ParamInfo& p = shape->params[i];
        if (p.passed() && !s.given[i] && !p.optional()) {
            PyErr_Format(PyExc_TypeError, "%s() missing required argument '%s'", name.c_str(), p.name.c_str());
            return nullptr;
        }
        if (p.returned() && !bindOut(s, i, p)) return nullptr;
        if (s.given[i] || p.returned()) count = i + 1;  // omitted trailing ones are left out
    }

    // A setter's value is named as the value, after its indexes.
    const bool setter = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
    PyObject* ok = invoke(self, name, m.id, flags, s, count, setter);
    if (!ok) return nullptr;
    Py_DECREF(ok);

    // What came back is the result, declared or not (some objects describe
    // their members without result types).
    if (shape->returnedCount == 0) return fromVariant(s.result);
    const bool result = shape->hasResult || s.result.vt != VT_EMPTY;
    // The call's own result comes first, then the out values in declared order: a result and two
    // out parameters give a tuple of three. returnedCount has to equal the number of parameters
    // for which returned() holds, or the tuple would not be filled exactly.
    PyObject* tuple = PyTuple_New(Py_ssize_t(shape->returnedCount + (result ? 1 : 0)));
    if (!tuple) return nullptr;
    Py_ssize_t at = 0;
    if (result) {
        PyObject* r = fromVariant(s.result);
        if (!r) {
            Py_DECREF(tuple);
            return nullptr;
        }
        // PyTuple_SET_ITEM takes over the reference, so releasing the tuple on a later failure
        // also releases the values already stored in it.
        PyTuple_SET_ITEM(tuple, at++, r);
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (!shape->params[i].returned()) continue;
        PyObject* v = fromVariant(s.out[i]);
        if (!v) {
            Py_DECREF(tuple);
            return nullptr;
        }
        PyTuple_SET_ITEM(tuple, at++, v);
    }
    return tuple;
}

}  // namespace pyx
