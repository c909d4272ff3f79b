// What DllRegisterServer writes to the registry store and DllUnregisterServer
// removes: the type library's keys, then each class's keys, newest class
// first. Each call is one registry transaction, so it happens whole or not at
// all; any failure gives E_FAIL.
#pragma once

#include <string>

#include "platform/ole/Types.h"

namespace server {

HRESULT registerServer(const std::string& libraryPath) noexcept;
HRESULT unregisterServer() noexcept;

}  // namespace server
