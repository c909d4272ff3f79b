// The words a client shows for a failure code that came without a description
// of its own: the script host's errors and the Python module's say the same.
#pragma once

#include <string>

#include "platform/ole/Export.h"
#include "platform/ole/Types.h"

namespace ole {

// member names the member for the name errors; argument is the 1-based
// position (left to right) of the argument a conversion failed on, or 0 when
// unknown.
PIX_EXPORT std::string describeHresult(HRESULT hr, const std::string& member, unsigned argument);

// A failed IDispatch::Invoke as a client reports it: the number (the
// exception's own code for DISP_E_EXCEPTION), the object's description or
// the wording of the number, and the object's source (empty when it named
// none). argErr is the index into the reversed argument array that the
// object blamed, cArgs the number of arguments passed.
struct InvokeFailure {
    HRESULT number = 0;
    std::string source;
    std::string description;
};
PIX_EXPORT InvokeFailure invokeFailureOf(HRESULT hr, const EXCEPINFO& excepInfo, unsigned argErr, unsigned cArgs,
                                         const std::string& member);

}  // namespace ole
