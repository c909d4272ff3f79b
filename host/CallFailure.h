// A failed automation call as a script sees it: an Error whose number is the
// HRESULT (signed), whose description and message are the object's text (or
// the host's wording of the HRESULT) and whose source is the object's.
#pragma once

#include <string>

#include <duktape.h>

#include "platform/ole/HresultText.h"
#include "platform/ole/Types.h"

namespace host {

using CallFailure = ole::InvokeFailure;

// The wording of a failure code (platform/ole/HresultText.h).
using ole::describeHresult;

// The failure of an IDispatch::Invoke: excepInfo is used for DISP_E_EXCEPTION;
// argErr is the index into the reversed argument array that the object
// blamed, cArgs the number of arguments passed. fallbackSource names the
// object when the failure carries no source.
CallFailure invokeFailure(HRESULT hr, const EXCEPINFO& excepInfo, unsigned argErr, unsigned cArgs,
                          const std::string& member, const std::string& fallbackSource);

// Pushes the script Error for a failure.
void pushCallFailure(duk_context* ctx, const CallFailure& failure);

// Whether the value at idx is an Error made by pushCallFailure.
bool isCallFailure(duk_context* ctx, duk_idx_t idx);

// Where host-level failures come from when no object names itself.
inline constexpr const char* kHostSource = "pixmora";

}  // namespace host
