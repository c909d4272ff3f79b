// Calls through IDispatch::Invoke with Python values.
#pragma once

#include <Python.h>

#include "python/DispatchObject.h"

namespace pyx {

// Reads a property that takes no arguments.
PyObject* getProperty(DispatchObject* self, const Member& m);

// Writes a property that takes no arguments (put, or put-by-reference for
// an object where the member has that setter). 0, or -1 with an exception.
int setProperty(DispatchObject* self, const Member& m, PyObject* value);

// Calls a bound member with Python's arguments: a method, an indexed getter,
// or an indexed setter (the value last). Arguments are matched to the
// declared parameters by position and by name (without regard to case);
// omitted optional ones take their declared defaults. The result, or, when
// the member has [out] parameters, a tuple of the result (when there is one)
// followed by their values.
PyObject* callMember(DispatchObject* self, const Attribute& a, PyObject* args, PyObject* kwargs);

}  // namespace pyx
