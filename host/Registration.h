// `pixmora register` and `pixmora unregister`: load a server library and call
// its DllRegisterServer or DllUnregisterServer.
#pragma once

#include <string>

namespace host {

// The library registered when none is named: libpixmora.so beside the
// pixmora executable.
std::string defaultServerLibrary();

// Loads the library, calls the entry point and prints the outcome; returns
// the process exit code (0 on success).
int registerServer(const std::string& library, bool unregister);

}  // namespace host
