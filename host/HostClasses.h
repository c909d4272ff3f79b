// The activation path of the host's scripts: a ProgID names a class, the class
// makes an object, the script gets its IDispatch. The classes the host serves
// itself (Scripting.FileSystemObject) come first, then the servers of the
// registry.
#pragma once

#include <string>

#include <duktape.h>

#include "platform/ole/ComPtr.h"

namespace host {

// The class of a ProgID (host classes without regard to case, as ProgIDs are
// compared on Windows), then its new object; a failure is an HRESULT with the
// object's error info, if it left any.
HRESULT progIdToClass(const std::u16string& progId, CLSID* clsid);
HRESULT createInstance(REFCLSID clsid, ole::ComPtr<IDispatch>& out);

// Creates the object named by the ProgID string at idx and pushes its wrapper;
// a failure pushes the script Error ("Cannot create object ...") and throws
// JsPending.
void pushNewObject(duk_context* ctx, duk_idx_t idx);

}  // namespace host
