// What an object's type information says about a member: read as a property,
// or read by calling it.
#pragma once

#include "host/MemberCache.h"
#include "platform/ole/Interfaces.h"

namespace host {

// Property when the member has a getter without arguments, Callable when it
// is a method or its getter takes arguments, Unknown when the object offers
// no type information or the information does not list the DISPID.
MemberKind declaredKind(IDispatch* disp, DISPID id);

}  // namespace host
