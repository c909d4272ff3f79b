// The process's table of in-process servers that are loaded and offer their
// classes. CoGetClassObject asks them before the registry, so the objects of a
// library create each other's classes by CLSID, as any client does, from the
// copy of the library already in memory and without a registry entry.
//
// An offer is the server's DllGetClassObject (or its equivalent in a program
// that builds the objects in); the table holds no reference to anything, so a
// server offers itself when it is loaded and withdraws when it is unloaded.
#pragma once

#include "platform/ole/Export.h"
#include "platform/ole/Types.h"

namespace ole {

using ClassObjectSource = HRESULT (*)(REFCLSID rclsid, REFIID riid, void** ppv);

// Adds source to the table (once, however often it is offered).
PIX_EXPORT void offerClasses(ClassObjectSource source) noexcept;
// Removes source from the table; a source never offered is ignored.
PIX_EXPORT void withdrawClasses(ClassObjectSource source) noexcept;

// The class object of rclsid from the first offer that serves it: S_OK, the
// offer's failure, or CLASS_E_CLASSNOTAVAILABLE when no offer serves it.
HRESULT offeredClassObject(REFCLSID rclsid, REFIID riid, void** ppv);

// An offer for the life of a scope (a program that builds the objects in).
class ClassOffer {
public:
    explicit ClassOffer(ClassObjectSource source) noexcept : source_(source) { offerClasses(source); }
    ~ClassOffer() { withdrawClasses(source_); }
    ClassOffer(const ClassOffer&) = delete;
    ClassOffer& operator=(const ClassOffer&) = delete;

private:
    ClassObjectSource source_;
};

}  // namespace ole
