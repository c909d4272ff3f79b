// The activation path of the host's scripts: a ProgID names a class, the class
// makes an object, the script gets its IDispatch. The classes the host serves
// itself (Scripting.FileSystemObject) are offered to the runtime's class table
// for the life of a script run, so CoCreateInstance finds them by CLSID as it
// finds the servers' classes; their ProgIDs are known to the host, the others'
// to the registry.
#pragma once

#include <string>

#include <duktape.h>

#include "platform/ole/ComPtr.h"

namespace host {

// The class objects of the host's classes, in the form of a server's
// DllGetClassObject (CLASS_E_CLASSNOTAVAILABLE for other classes).
HRESULT hostClassObject(REFCLSID clsid, REFIID riid, void** ppv);

// The class of a ProgID: the host's classes (without regard to case, as
// ProgIDs are compared on Windows), then the registry.
HRESULT progIdToClass(const std::u16string& progId, CLSID* clsid);

// Creates the object named by the ProgID string at idx and pushes its wrapper;
// a failure pushes the script Error ("Cannot create object ...") and throws
// JsPending.
void pushNewObject(duk_context* ctx, duk_idx_t idx);

}  // namespace host
