// The library's four entry points, its only exported symbols (exports.map).
#include "platform/ole/Types.h"
#include "server/ClassObject.h"
#include "server/ModulePath.h"
#include "server/Registration.h"
#include "server/ServerState.h"

#define PIX_ENTRY extern "C" __attribute__((visibility("default")))

PIX_ENTRY HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    server::ClassObject* c = server::findClassObject(rclsid);
    if (!c) return CLASS_E_CLASSNOTAVAILABLE;
    return c->QueryInterface(riid, ppv);
}

PIX_ENTRY HRESULT DllCanUnloadNow() { return server::canUnload() ? S_OK : S_FALSE; }

PIX_ENTRY HRESULT DllRegisterServer() {
    const std::string path = server::modulePath();
    return path.empty() ? E_FAIL : server::registerServer(path);
}

PIX_ENTRY HRESULT DllUnregisterServer() { return server::unregisterServer(); }
