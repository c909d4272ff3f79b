/*
 * Implements the two Python types through which scripts use automation objects. wrapDispatch joins
 * a dispatch pointer to a TypeTable; each attribute access asks that table for the name, then
 * either reads or writes the property or returns a BoundMember. Calling the bound member passes
 * its owner and attribute to callMember. readyTypes must succeed before anything is wrapped, as it
 * fills in the type slots.
 */
#include "python/DispatchObject.h"

#include <cstdint>

#include "platform/ole/Api.h"
#include "python/Call.h"
#include "python/Failure.h"

namespace pyx {
namespace {

// --- pixmora.Object -------------------------------------------------------

void objectDealloc(PyObject* o) {
    auto* self = reinterpret_cast<DispatchObject*>(o);
    if (self->disp) self->disp->Release();
    // Shared tables are left alone. Bound members point into the table but hold a reference to
    // this object, so none of them can outlive a table deleted here.
    if (self->ownsTable) delete self->table;
    Py_XDECREF(self->progId);
    Py_TYPE(o)->tp_free(o);
}

// PyObject_New leaves the fields unset, so both are filled before the object is handed out.
PyObject* bind(DispatchObject* self, Attribute* a) {
    auto* bound = PyObject_New(BoundMember, &BoundMemberType);
    if (!bound) return nullptr;
    Py_INCREF(self);
    bound->owner = self;
    bound->attribute = a;
    return reinterpret_cast<PyObject*>(bound);
}

// Needs a normalized exception instance, which stays the caller's. Leaves no exception pending; a
// missing hresult counts as 0, which matches none of the codes.
bool callableFailure(PyObject* error) {
    // An untyped member that will not be read without arguments is a method.
    PyObject* code = error ? PyObject_GetAttrString(error, "hresult") : nullptr;
    const long hr = code ? PyLong_AsLong(code) : 0;
    Py_XDECREF(code);
    PyErr_Clear();
    return hr == DISP_E_MEMBERNOTFOUND || hr == DISP_E_BADPARAMCOUNT || hr == DISP_E_PARAMNOTFOUND ||
           hr == DISP_E_PARAMNOTOPTIONAL;
}

PyObject* objectGetattro(PyObject* o, PyObject* name) {
    auto* self = reinterpret_cast<DispatchObject*>(o);
    // Null without an exception means the object has no such member; names like __class__ then
    // come from the generic lookup.
    Attribute* a = self->table->find(self->disp, name);
    if (!a) {
        if (PyErr_Occurred()) return nullptr;
        return PyObject_GenericGetAttr(o, name);
    }
    const Member& m = *a->member;
    // Tested first because the attribute refers to the property itself: going on would read the
    // property instead of returning its setter.
    if (a->indexedSetter) return bind(self, a);
    if (m.typed) {
        if (m.readsAsValue()) return getProperty(self, m);
        if (m.func || m.get) return bind(self, a);
        PyErr_Format(PyExc_AttributeError, "%s is write-only", m.name.c_str());
        return nullptr;
    }
    // Without type information the only way to tell a property from a method is to try reading it.
    // A failure that points to missing arguments gives a callable; others reach the script
    // unchanged.
    PyObject* value = getProperty(self, m);
    if (value || !PyErr_ExceptionMatches(ErrorType)) return value;
    PyObject *type, *error, *trace;
    PyErr_Fetch(&type, &error, &trace);
    PyErr_NormalizeException(&type, &error, &trace);
    if (callableFailure(error)) {
        Py_XDECREF(type);
        Py_XDECREF(error);
        Py_XDECREF(trace);
        return bind(self, a);
    }
    PyErr_Restore(type, error, trace);
    return nullptr;
}

int objectSetattro(PyObject* o, PyObject* name, PyObject* value) {
    auto* self = reinterpret_cast<DispatchObject*>(o);
    // Python calls this slot with a null value for "del object.name".
    if (!value) {
        PyErr_SetString(PyExc_AttributeError, "members of an automation object cannot be deleted");
        return -1;
    }
    Attribute* a = self->table->find(self->disp, name);
    if (!a) {
        if (!PyErr_Occurred())
            PyErr_Format(PyExc_AttributeError, "'%s' object has no attribute '%U'", sourceOf(self).c_str(), name);
        return -1;
    }
    const Member& m = *a->member;
    // Typed members are checked before the object is called. Untyped ones go straight to
    // setProperty, and the object itself accepts or refuses.
    if (m.typed && !a->indexedSetter) {
        const Shape* setter = m.setter();
        if (!setter) {
            PyErr_Format(PyExc_AttributeError, "%s is read-only", m.name.c_str());
            return -1;
        }
        // The count includes the value, so a plain property has 1 and one with a single index has
        // 2.
        if (setter->passedCount > 1) {
            PyErr_Format(PyExc_AttributeError, "%s is an indexed property: write it with Set%s(index..., value)",
                         m.name.c_str(), m.name.c_str());
            return -1;
        }
    } else if (a->indexedSetter) {
        PyErr_Format(PyExc_AttributeError, "Set%s is a method", m.name.c_str());
        return -1;
    }
    return setProperty(self, m, value);
}

PyObject* objectRepr(PyObject* o) {
    auto* self = reinterpret_cast<DispatchObject*>(o);
    return PyUnicode_FromFormat("<pixmora.Object %s at %p>", sourceOf(self).c_str(), o);
}

PyObject* objectDir(PyObject* o, PyObject*) {
    auto* self = reinterpret_cast<DispatchObject*>(o);
    return self->table->names();
}

// The object's identity is its IUnknown, whichever interface a wrapper holds.
IUnknown* identity(PyObject* o) {
    IUnknown* unknown = nullptr;
    dispatchOf(o)->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown));
    if (unknown) unknown->Release();  // the object itself keeps it alive
    return unknown;
}

PyObject* objectRichCompare(PyObject* a, PyObject* b, int op) {
    // For == and != Python then falls back on comparing the wrappers themselves; an ordering such
    // as < ends in a TypeError.
    if (!isDispatchObject(b) || (op != Py_EQ && op != Py_NE)) Py_RETURN_NOTIMPLEMENTED;
    const bool same = identity(a) == identity(b);
    return PyBool_FromLong(op == Py_EQ ? same : !same);
}

Py_hash_t objectHash(PyObject* o) {
    // Built from the same pointer that equality compares, so two wrappers of one object find the
    // same dictionary entry. The shift drops low bits that alignment tends to leave zero: 0x1230
    // gives 0x123.
    const auto h = static_cast<Py_hash_t>(reinterpret_cast<std::uintptr_t>(identity(o)) >> 4);
    // Python reserves -1 from a hash function for errors.
    return h == -1 ? -2 : h;
}

PyMethodDef objectMethods[] = {
    {"__dir__", objectDir, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// --- pixmora.Member -------------------------------------------------------

void memberDealloc(PyObject* o) {
    auto* self = reinterpret_cast<BoundMember*>(o);
    Py_XDECREF(self->owner);
    PyObject_Free(o);
}

PyObject* memberCall(PyObject* o, PyObject* args, PyObject* kwargs) {
    auto* self = reinterpret_cast<BoundMember*>(o);
    return callMember(self->owner, *self->attribute, args, kwargs);
}

PyObject* memberRepr(PyObject* o) {
    auto* self = reinterpret_cast<BoundMember*>(o);
    const Member& m = *self->attribute->member;
    return PyUnicode_FromFormat("<pixmora.Member %s%s of %s>", self->attribute->indexedSetter ? "Set" : "",
                                m.name.c_str(), sourceOf(self->owner).c_str());
}

}  // namespace

PyTypeObject DispatchObjectType = {PyVarObject_HEAD_INIT(nullptr, 0)};
PyTypeObject BoundMemberType = {PyVarObject_HEAD_INIT(nullptr, 0)};

// No tp_new is set, and static types based directly on object do not inherit one, so scripts
// cannot create instances whose pointers were never filled.
bool readyTypes() {
    PyTypeObject& t = DispatchObjectType;
    t.tp_name = "pixmora.Object";
    t.tp_basicsize = sizeof(DispatchObject);
    t.tp_flags = Py_TPFLAGS_DEFAULT;
    t.tp_doc = "An automation object: properties as attributes, methods as callables.";
    t.tp_dealloc = objectDealloc;
    t.tp_getattro = objectGetattro;
    t.tp_setattro = objectSetattro;
    t.tp_repr = objectRepr;
    t.tp_richcompare = objectRichCompare;
    t.tp_hash = objectHash;
    t.tp_methods = objectMethods;

    PyTypeObject& b = BoundMemberType;
    b.tp_name = "pixmora.Member";
    b.tp_basicsize = sizeof(BoundMember);
    b.tp_flags = Py_TPFLAGS_DEFAULT;
    b.tp_doc = "A method or indexed property of an automation object, to be called.";
    b.tp_dealloc = memberDealloc;
    b.tp_call = memberCall;
    b.tp_repr = memberRepr;
    return PyType_Ready(&t) == 0 && PyType_Ready(&b) == 0;
}

PyObject* wrapDispatch(IDispatch* disp, PyObject* progId) {
    bool owned = false;
    TypeTable* table = TypeTable::forObject(disp, owned);
    if (!table) {
        // The caller has already given its reference away, so each failure path must release it.
        disp->Release();
        return nullptr;
    }
    auto* self = PyObject_New(DispatchObject, &DispatchObjectType);
    if (!self) {
        if (owned) delete table;
        disp->Release();
        return nullptr;
    }
    self->disp = disp;
    self->table = table;
    self->ownsTable = owned;
    // The caller keeps its own reference to the ProgID; objectDealloc drops this one.
    Py_XINCREF(progId);
    self->progId = progId;
    return reinterpret_cast<PyObject*>(self);
}

std::string sourceOf(const DispatchObject* self) {
    if (self->progId) {
        if (const char* text = PyUnicode_AsUTF8(self->progId)) return text;
        // Text without a UTF-8 form, such as a lone surrogate, falls back on the interface's name,
        // and the conversion's exception must not stay pending.
        PyErr_Clear();
    }
    return self->table->interfaceName();
}

}  // namespace pyx
