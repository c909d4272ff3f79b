#include "host/Registration.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "host/CallFailure.h"
#include "platform/ole/Types.h"

namespace host {

std::string defaultServerLibrary() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    const auto dir = ec ? std::filesystem::current_path() : self.parent_path();
    // The build tree keeps the library beside the command; an installed
    // command finds it in the library folder of its prefix.
    const auto beside = dir / "libpixmora.so";
#ifdef PIXMORA_BIN_TO_LIB
    if (!std::filesystem::exists(beside, ec)) {
        const auto installed = (dir / PIXMORA_BIN_TO_LIB / "libpixmora.so").lexically_normal();
        if (std::filesystem::exists(installed, ec)) return installed.string();
    }
#endif
    return beside.string();
}

int registerServer(const std::string& library, bool unregister) {
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    // A bare file name would make the loader search its paths; the user means the file.
    std::string path = library;
    if (path.find('/') == std::string::npos) path = "./" + path;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "pixmora: cannot load %s: %s\n", library.c_str(), dlerror());
        return 1;
    }
    using EntryPoint = HRESULT (*)();
    auto fn = reinterpret_cast<EntryPoint>(dlsym(handle, entry));
    if (!fn) {
        std::fprintf(stderr, "pixmora: %s does not export %s\n", library.c_str(), entry);
        dlclose(handle);
        return 1;
    }
    const HRESULT hr = fn();
    dlclose(handle);
    if (FAILED(hr)) {
        std::fprintf(stderr, "pixmora: %s in %s failed: %s (0x%08X)\n", entry, library.c_str(),
                     describeHresult(hr, {}, 0).c_str(), static_cast<unsigned>(hr));
        return 1;
    }
    std::printf("%s in %s succeeded.\n", entry, library.c_str());
    return 0;
}

}  // namespace host
