// The library's four entry points, its only exported symbols (exports.map).
#include "platform/ole/ClassTable.h"
#include "platform/ole/Types.h"
#include "server/ClassObject.h"
#include "server/ModulePath.h"
#include "server/Registration.h"
#include "server/ServerState.h"

#define PIX_ENTRY extern "C" __attribute__((visibility("default")))

namespace {

// While the library is loaded its objects find each other's classes through
// the runtime, as any client does, whether or not the library is registered.
const ole::ClassOffer offered(&server::getClassObject);

}  // namespace

PIX_ENTRY HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    return server::getClassObject(rclsid, riid, ppv);
}

PIX_ENTRY HRESULT DllCanUnloadNow() { return server::canUnload() ? S_OK : S_FALSE; }

PIX_ENTRY HRESULT DllRegisterServer() {
    const std::string path = server::modulePath();
    return path.empty() ? E_FAIL : server::registerServer(path);
}

PIX_ENTRY HRESULT DllUnregisterServer() { return server::unregisterServer(); }
