// A new object of another class of the library, made as any client makes one:
// by CLSID through the runtime, which finds the class in the copy of the
// library already loaded (platform/ole/ClassTable.h). The object counts toward
// the library's objects like a client's: a client may be handed it and keep it
// after the object that made it is gone.
//
//   ole::ComPtr<IImage> image = server::newObject<IImage>(CLSID_Image, "Image");
//
// A class that cannot be made fails the caller with the description its
// creation left ("<what> error XXXXXXXX" when it left none).
#pragma once

#include <string>

#include "platform/ole/Api.h"
#include "platform/ole/CallFailure.h"
#include "platform/ole/ComPtr.h"

namespace server {

template <class I>
ole::ComPtr<I> newObject(REFCLSID clsid, const std::string& what) {
    SetErrorInfo(0, nullptr);  // a stale record is never taken for the creation's
    ole::ComPtr<I> object;
    ole::passOnFailure(
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, ole::InterfaceId<I>::value, object.putVoid()), what);
    if (!object) throw ole::Error(what + " object without its interface");
    return object;
}

}  // namespace server
