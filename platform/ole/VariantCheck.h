// Inside the runtime only: which type tags a VARIANT may carry.
#pragma once

#include "platform/ole/Types.h"

namespace ole::detail {

// A scalar held by value, an array of a valid element type, or a reference
// to either; anything else is DISP_E_BADVARTYPE.
bool validVariantType(VARTYPE vt);

}  // namespace ole::detail
