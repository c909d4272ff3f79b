/*
 * Writes and removes the registry entries through which COM finds this library, its classes and
 * its interfaces. Both entry points open one transaction, handle the type library, then go through
 * the class objects, and commit last. The keys are rebuilt from the same type descriptions each
 * time, so removal finds what registration wrote only while identifiers, names and version are
 * unchanged.
 */
#include "server/Registration.h"

#include <cstdio>
#include <ranges>

#include "PixmoraTypeInfo.h"
#include "platform/ole/Bstr.h"
#include "platform/ole/Registry.h"
#include "server/ClassObject.h"
#include "server/ModulePath.h"

namespace server {
namespace {

// The proxy/stub class every automation-compatible interface is marshalled by.
constexpr const char* kAutomationMarshaler = "{00020424-0000-0000-C000-000000000046}";

// Produces the registry form of a GUID: uppercase hex in braces, 38 characters, which with the
// terminator fits the buffer of 40.
std::string braced(const GUID& g) {
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2,
                  g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                  g.Data4[7]);
    return text;
}

std::string version(unsigned major, unsigned minor) {
    return std::to_string(major) + "." + std::to_string(minor);
}

const ole::LibraryDesc& library() { return pixmora_tlb::library; }

// Each version has a key of its own below the library's id, so version 2.1 ends in "\2.1" and can
// sit beside others.
std::string libraryVersionKey() {
    const auto& lib = library();
    return "TypeLib\\" + braced(*lib.libid) + "\\" + version(lib.majorVersion, lib.minorVersion);
}

// As the platform registers a type library: its name and version, the file
// for its locale and system kind, flags and help folder, and every interface
// it describes marshalled by the automation marshaler.
void registerTypeLibrary(ole::RegistryTransaction& tx, const std::string& path) {
    const auto& lib = library();
    const std::string key = libraryVersionKey();
    tx.setValue(key, "", lib.helpString ? ole::toUtf8(lib.helpString) : "");
    tx.setValue(key + "\\" + std::to_string(lib.lcid) + "\\win32", "", path);
    tx.setValue(key + "\\FLAGS", "", "0");
    tx.setValue(key + "\\HELPDIR", "", folderOf(path));
    // The interface keys are shared by all versions of the library. The TypeLib subkey records
    // which library and version describe the interface, and unregistering reads it back.
    for (const auto* itf : std::span(lib.interfaces, lib.cInterfaces)) {
        const std::string ikey = "Interface\\" + braced(*itf->iid);
        tx.setValue(ikey, "", ole::toUtf8(itf->name));
        tx.setValue(ikey + "\\ProxyStubClsid", "", kAutomationMarshaler);
        tx.setValue(ikey + "\\ProxyStubClsid32", "", kAutomationMarshaler);
        tx.setValue(ikey + "\\TypeLib", "", braced(*lib.libid));
        tx.setValue(ikey + "\\TypeLib", "Version", version(lib.majorVersion, lib.minorVersion));
    }
}

void unregisterTypeLibrary(ole::RegistryTransaction& tx) {
    const auto& lib = library();
    const std::string libid = braced(*lib.libid);
    tx.deleteKey(libraryVersionKey());
    // The key above the version goes only when no subkey is left, so another registered version of
    // the library keeps its entries.
    if (tx.keyExists("TypeLib\\" + libid) && tx.subkeys("TypeLib\\" + libid).empty())
        tx.deleteKey("TypeLib\\" + libid);
    for (const auto* itf : std::span(lib.interfaces, lib.cInterfaces)) {
        const std::string ikey = "Interface\\" + braced(*itf->iid);
        // An interface key is removed only if it still names this library. One that another
        // library has since claimed, or that has no owner recorded, stays.
        const auto owner = tx.queryValue(ikey + "\\TypeLib", "");
        if (owner && *owner == libid) tx.deleteKey(ikey);
    }
}

void registerClass(ole::RegistryTransaction& tx, const ClassObject& c, const std::string& path) {
    const auto& lib = library();
    const std::string clsidKey = "CLSID\\" + braced(*c.coclass().clsid);
    const std::string progId = c.progId();
    const std::string description = c.description();
    tx.setValue(clsidKey, "", description);
    tx.setValue(clsidKey + "\\InprocServer32", "", path);
    // "Apartment" tells COM that an instance must be called on the thread of the single-threaded
    // apartment it lives in.
    tx.setValue(clsidKey + "\\InprocServer32", "ThreadingModel", "Apartment");
    tx.setValue(progId, "", description);
    // The link is written both ways: clients get from the ProgID to the CLSID here, and the ProgID
    // value below leads back.
    tx.setValue(progId + "\\Clsid", "", braced(*c.coclass().clsid));
    tx.setValue(clsidKey + "\\ProgID", "", progId);
    tx.setValue(clsidKey + "\\Version", "", version(lib.majorVersion, lib.minorVersion));
    tx.setValue(clsidKey + "\\TypeLib", "", braced(*lib.libid));
}

void unregisterClass(ole::RegistryTransaction& tx, const ClassObject& c) {
    const std::string clsidKey = "CLSID\\" + braced(*c.coclass().clsid);
    const std::string progId = c.progId();
    // Subkeys go before the keys that hold them, so no step addresses something its parent has
    // already taken along.
    tx.deleteKey(clsidKey + "\\TypeLib");
    tx.deleteKey(clsidKey + "\\Version");
    tx.deleteKey(clsidKey + "\\ProgID");
    tx.deleteKey(progId + "\\Clsid");
    tx.deleteKey(progId);
    tx.deleteKey(clsidKey + "\\InprocServer32");
    tx.deleteKey(clsidKey);
}

}  // namespace

// Exceptions must not cross into the C entry point that calls this, so every one becomes E_FAIL. A
// throw at any step skips the commit.
HRESULT registerServer(const std::string& libraryPath) noexcept {
    try {
        ole::RegistryTransaction tx;
        registerTypeLibrary(tx, libraryPath);
        // Reverse load order, so Capture is written first and Image last.
        for (const ClassObject& c : classObjects() | std::views::reverse) registerClass(tx, c, libraryPath);
        tx.commit();
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT unregisterServer() noexcept {
    try {
        ole::RegistryTransaction tx;
        // The class keys do not depend on the type library's keys: their names come from the
        // descriptions in memory, so removing the library first leaves the class step able to find
        // them.
        unregisterTypeLibrary(tx);
        for (const ClassObject& c : classObjects() | std::views::reverse) unregisterClass(tx, c);
        tx.commit();
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

}  // namespace server
