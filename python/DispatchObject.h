// pixmora.Object: an automation object in Python's conventions. Properties
// read and write as attributes; methods and indexed properties read as
// callables (pixmora.Member), called with positional and keyword arguments;
// Set<Name>(index..., value) writes an indexed property. The object's
// reference is released when Python drops the last wrapper.
#pragma once

#include <Python.h>

#include <string>

#include "platform/ole/Interfaces.h"
#include "python/TypeTable.h"

namespace pyx {

struct DispatchObject {
    PyObject_HEAD
    IDispatch* disp;
    TypeTable* table;
    bool ownsTable;    // a table of its own (an object without type information)
    PyObject* progId;  // str, or null when the object came back from a member
};

// A member read off an object, waiting to be called.
struct BoundMember {
    PyObject_HEAD
    DispatchObject* owner;  // strong reference
    Attribute* attribute;
};

extern PyTypeObject DispatchObjectType;
extern PyTypeObject BoundMemberType;

// Readies both types; false with a Python exception set.
bool readyTypes();

inline bool isDispatchObject(PyObject* o) { return PyObject_TypeCheck(o, &DispatchObjectType); }
inline IDispatch* dispatchOf(PyObject* o) { return reinterpret_cast<DispatchObject*>(o)->disp; }

// Wraps disp, taking over the caller's reference (released on failure).
// progId may be null. A new reference, or null with an exception set.
PyObject* wrapDispatch(IDispatch* disp, PyObject* progId);

// The name errors and the source of failures speak of: the ProgID when
// known, else the interface's name.
std::string sourceOf(const DispatchObject* self);

}  // namespace pyx
