/*
 * Creates instances of one class for COM clients and turns exceptions thrown during construction
 * into error information and an HRESULT. A class object has no reference count of its own: AddRef
 * and Release move a count shared by all class objects, so Release never destroys one.
 */
#include "server/ClassObject.h"

#include <exception>

#include "platform/ole/Bstr.h"
#include "platform/ole/Guard.h"
#include "server/ServerState.h"

namespace server {

HRESULT ClassObject::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
        *ppv = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG ClassObject::AddRef() {
    countClassObject(true);
    return static_cast<ULONG>(classObjectCount());
}

ULONG ClassObject::Release() {
    countClassObject(false);
    return static_cast<ULONG>(classObjectCount());
}

HRESULT ClassObject::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // An aggregating outer object must ask for IUnknown, because it needs the new object's
    // non-delegating unknown to control its lifetime.
    if (outer && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
    const ole::InterfaceDesc& itf = *coclass().defaultInterface;
    // Only a throw ends in E_UNEXPECTED. When the object lacks the requested interface,
    // QueryInterface's own result is returned without error information.
    try {
        // The new object lives on only if the caller got an interface of it.
        return class_.create({outer, true})->QueryInterface(riid, ppv);
    } catch (const std::exception& e) {
        ole::reportError(*itf.iid, itf.progId, ole::clientMessage(e).c_str(), E_UNEXPECTED);
    } catch (...) {
        ole::reportError(*itf.iid, itf.progId, "Unexpected error", E_UNEXPECTED);
    }
    return E_UNEXPECTED;
}

HRESULT ClassObject::LockServer(VARIANT_BOOL lock) {
    countObject(lock != VARIANT_FALSE);
    return S_OK;
}

std::string ClassObject::progId() const {
    return ole::toUtf8(coclass().defaultInterface->library->name) + "." + ole::toUtf8(coclass().name);
}

std::string ClassObject::description() const {
    return coclass().helpString ? ole::toUtf8(coclass().helpString) : std::string();
}

}  // namespace server
