// Failed automation calls as Python sees them: pixmora.Error with .hresult,
// .description and .source, raised the way a script's Error is thrown.
#pragma once

#include <Python.h>

#include <string>

#include "platform/ole/HresultText.h"
#include "platform/ole/Types.h"

namespace pyx {

// The exception class (made once by the module).
extern PyObject* ErrorType;

// Where failures come from when no object names itself.
inline constexpr const char* kModuleSource = "pixmora";

// The wording of a failure code (platform/ole/HresultText.h).
using ole::describeHresult;

// Raises pixmora.Error; always returns null.
PyObject* raiseError(HRESULT hr, const std::string& description, const std::string& source);

// Raises the failure of an IDispatch::Invoke: DISP_E_EXCEPTION carries the
// member's own status, description and source in excepInfo (whose strings
// this frees); argErr is the index into the reversed arguments that the
// dispatch blamed, of cArgs passed. Always returns null.
PyObject* raiseInvokeFailure(HRESULT hr, EXCEPINFO& excepInfo, std::uint32_t argErr, std::uint32_t cArgs,
                             const std::string& member, const std::string& fallbackSource);

}  // namespace pyx
