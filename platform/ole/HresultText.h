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

}  // namespace ole
