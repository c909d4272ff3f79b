/*
 * Keeps the one ClassObject of each creatable class and finds it by CLSID for whoever asks for a
 * factory.
 */
#include "server/ClassObject.h"

namespace server {

std::deque<ClassObject>& classObjects() {
    // Built once, in load order; they live until the library unloads.
    static std::deque<ClassObject> all = [] {
        // ClassObject can be neither copied nor moved. The deque builds each in place and keeps
        // its address, which clients hold as an interface pointer.
        std::deque<ClassObject> list;
        for (const ObjectClass& cls : objectClasses()) list.emplace_back(cls);
        return list;
    }();
    return all;
}

ClassObject* findClassObject(REFCLSID clsid) {
    for (ClassObject& c : classObjects())
        if (*c.coclass().clsid == clsid) return &c;
    return nullptr;
}

HRESULT getClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    ClassObject* c = findClassObject(rclsid);
    if (!c) return CLASS_E_CLASSNOTAVAILABLE;
    return c->QueryInterface(riid, ppv);
}

}  // namespace server
