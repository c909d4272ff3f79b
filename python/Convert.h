// Python values to VARIANTs and back.
//
// Going in: None -> Null; bool -> VT_BOOL; int -> VT_I4 (VT_I8 or VT_UI8 when
// it does not fit); float -> VT_R8; str -> VT_BSTR; decimal.Decimal ->
// VT_CY; bytes and any other buffer of single bytes (bytearray, memoryview,
// array('B'), ...) -> VT_ARRAY | VT_UI1; a pixmora object -> VT_DISPATCH.
// Anything else is a TypeError.
//
// Coming out: Empty and Null -> None; integers -> int; VT_R4/VT_R8/VT_DATE ->
// float; VT_BOOL -> bool; VT_BSTR -> str; VT_CY -> decimal.Decimal; objects ->
// pixmora objects (None for a null one); VT_ARRAY | VT_UI1 -> bytes; other
// arrays -> lists; by-reference values are read through.
#pragma once

#include <Python.h>

#include "platform/ole/Types.h"

namespace pyx {

// Fills *out (which the caller clears afterwards); false with a Python
// exception set when the value cannot be passed.
bool toVariant(PyObject* value, VARIANT* out);

// A new reference, or null with a Python exception set.
PyObject* fromVariant(const VARIANT& v);

}  // namespace pyx
