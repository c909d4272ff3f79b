// PIXMORA_TRACE=1: every member call through the standard dispatch written to
// standard error as one line, so a user sees what a script does:
//
//   pixmora trace: Pixmora.Image.Resize(1000, 750, 5) -> S_OK
//   pixmora trace: Pixmora.Image.Width -> 400
//   pixmora trace: Pixmora.Image.Width = 400 -> S_OK
//   pixmora trace: Pixmora.Image.LoadBitmap("a.bmp") -> E_UNEXPECTED (8000FFFF) "Cannot open file"
//
// Arguments are shown as the caller gave them, in the order it wrote them
// (named ones as name:=value), by-reference ones by what they hold after the
// call. Strings are cut at 200 characters, arrays and objects named, not
// listed. The switch is read once; when it is off a call pays one test.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ole/TypeInfo.h"
#include "platform/ole/Types.h"

namespace ole {

bool callTracing() noexcept;

// The line for one finished call (without "pixmora trace: " and the line end);
// result is the member's value when it succeeded with one, else null;
// description the failure's text.
std::string traceLine(const InterfaceDesc& desc, const FuncDesc& member, const DISPPARAMS& params,
                      const VARIANT* result, HRESULT hr, const std::string& description);

// Writes the line of the call to standard error. A failure's description is
// read from the thread's error info, which stays for the caller.
void traceCall(const InterfaceDesc& desc, const FuncDesc& member, const DISPPARAMS& params, const VARIANT* result,
               HRESULT hr) noexcept;

// "S_OK", "E_UNEXPECTED", "DISP_E_TYPEMISMATCH", ... or "" for a code without a name here.
const char* hresultName(HRESULT hr) noexcept;

}  // namespace ole
