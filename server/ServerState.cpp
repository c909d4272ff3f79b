/*
 * Two atomic counters rise with relaxed order and fall with acquire-release, so the acquire loads
 * behind canUnload see the work done before the last release.
 */
#include "server/ServerState.h"

#include <atomic>

namespace server {
namespace {

std::atomic<std::int32_t> objects{0};
std::atomic<std::int32_t> classObjects{0};

}  // namespace

void countObject(bool up) noexcept {
    if (up)
        objects.fetch_add(1, std::memory_order_relaxed);
    else
        objects.fetch_sub(1, std::memory_order_acq_rel);
}

std::int32_t objectCount() noexcept { return objects.load(std::memory_order_acquire); }

void countClassObject(bool up) noexcept {
    if (up)
        classObjects.fetch_add(1, std::memory_order_relaxed);
    else
        classObjects.fetch_sub(1, std::memory_order_acq_rel);
}

std::int32_t classObjectCount() noexcept { return classObjects.load(std::memory_order_acquire); }

// Two separate loads give a snapshot, which another thread may outdate at once.
bool canUnload() noexcept { return objectCount() == 0 && classObjectCount() == 0; }

}  // namespace server
