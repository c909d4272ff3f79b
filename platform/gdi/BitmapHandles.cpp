#include "platform/gdi/BitmapHandles.h"

#include <mutex>
#include <unordered_map>

#include "platform/ole/Error.h"

namespace gdi {

namespace {

struct Table {
    std::mutex lock;
    std::unordered_map<std::int32_t, TBitmap*> entries;
    std::int32_t next = 0x100;  // small numbers are what a script would guess first
};

Table& table() {
    static Table t;
    return t;
}

}  // namespace

std::int32_t registerBitmap(TBitmap& bitmap) {
    Table& t = table();
    std::lock_guard guard(t.lock);
    // Handles count up; after 2^31 of them the count starts over above the
    // handles still in use.
    do {
        t.next = t.next == INT32_MAX ? 0x100 : t.next + 1;
    } while (t.entries.count(t.next));
    t.entries.emplace(t.next, &bitmap);
    return t.next;
}

void unregisterBitmap(std::int32_t handle) noexcept {
    Table& t = table();
    std::lock_guard guard(t.lock);
    t.entries.erase(handle);
}

TBitmap& bitmapFromHandle(std::int32_t handle) {
    Table& t = table();
    std::lock_guard guard(t.lock);
    auto it = t.entries.find(handle);
    if (it == t.entries.end()) throw ole::Error("Invalid bitmap handle");
    return *it->second;
}

}  // namespace gdi
