// The class object of one creatable class (IClassFactory). One per class,
// built on first use and kept until the library unloads; its AddRef and
// Release count toward the server's class-object count, LockServer toward its
// object count.
#pragma once

#include <deque>
#include <string>

#include "server/Objects.h"

namespace server {

class ClassObject final : public IClassFactory {
public:
    explicit ClassObject(const ObjectClass& cls) noexcept : class_(cls) {}
    ClassObject(const ClassObject&) = delete;
    ClassObject& operator=(const ClassObject&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
    HRESULT LockServer(VARIANT_BOOL lock) override;

    const ole::CoclassDesc& coclass() const noexcept { return *class_.coclass; }
    // The library name, a dot and the class name: "Pixmora.Image".
    std::string progId() const;
    // The coclass's help string: "Image Object".
    std::string description() const;

private:
    const ObjectClass& class_;
};

// All class objects, in load order (server/ClassTable.cpp).
std::deque<ClassObject>& classObjects();
// The class object of clsid, or null.
ClassObject* findClassObject(REFCLSID clsid);
// What DllGetClassObject answers, and what the library offers the runtime's
// class table while it is loaded (platform/ole/ClassTable.h): the class
// object of rclsid asked for riid, or CLASS_E_CLASSNOTAVAILABLE.
HRESULT getClassObject(REFCLSID rclsid, REFIID riid, void** ppv);

}  // namespace server
