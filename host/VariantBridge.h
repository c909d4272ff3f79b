// Script values to VARIANTs and back.
//
// Script to VARIANT: undefined -> omitted (VT_ERROR / DISP_E_PARAMNOTFOUND) as
// an argument, VT_EMPTY inside an array; null -> VT_NULL; booleans -> VT_BOOL;
// numbers -> VT_I4 when they are integers that fit 32 bits, else VT_R8;
// strings -> VT_BSTR; Date objects -> VT_DATE; Uint8Array and other byte buffers -> VT_ARRAY | VT_UI1;
// arrays -> VT_ARRAY | VT_VARIANT; wrapped objects -> VT_DISPATCH.
//
// VARIANT to script: the reverse, with byte arrays as Uint8Array, other
// arrays as arrays (items in the SAFEARRAY's own order, the first dimension
// running fastest; VBArray reads the shape), objects wrapped anew, VT_DATE as
// a Date and VT_EMPTY as undefined.
#pragma once

#include <duktape.h>

#include "platform/ole/Variant.h"

namespace host {

// The value at idx as an argument (undefined counts as omitted). Throws
// ScriptError for values that have no automation form, JsPending when
// reading an array runs into a script error.
ole::Variant toVariant(duk_context* ctx, duk_idx_t idx);

// The same written into out (VT_EMPTY on entry, owned by the caller
// afterwards); numbers and booleans without a library call.
void toArgument(duk_context* ctx, duk_idx_t idx, VARIANT& out);

// Pushes the script form of v (v is not changed; objects get their own
// reference).
void pushVariant(duk_context* ctx, const VARIANT& v);

// Whether the value at idx is a plain object a call writes an out value
// into (its "value" property).
bool isOutHolder(duk_context* ctx, duk_idx_t idx);

}  // namespace host
