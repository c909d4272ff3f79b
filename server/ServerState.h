// The server-wide counters that decide when the library may be unloaded. The
// objects themselves are apartment-threaded and take no locks; only these
// counters are shared, and they change by atomic operations.
#pragma once

#include <cstdint>

namespace server {

// Live objects plus outstanding LockServer(TRUE) calls.
void countObject(bool up) noexcept;
std::int32_t objectCount() noexcept;

// Outstanding references to any class object.
void countClassObject(bool up) noexcept;
std::int32_t classObjectCount() noexcept;

// Both counts are zero: nothing the library serves is still in use.
bool canUnload() noexcept;

}  // namespace server
