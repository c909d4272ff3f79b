#include "platform/imaging/ImageHandles.h"

#include <climits>
#include <mutex>
#include <unordered_map>

#include "platform/ole/Error.h"

namespace imaging {

namespace {

struct Table {
    std::mutex lock;
    std::unordered_map<std::int32_t, GpBitmap*> entries;
    std::int32_t next = 0x100;
};

Table& table() {
    static Table t;
    return t;
}

}  // namespace

std::int32_t registerImage(GpBitmap& image) {
    Table& t = table();
    std::lock_guard guard(t.lock);
    do {
        t.next = t.next == INT32_MAX ? 0x100 : t.next + 1;
    } while (t.entries.count(t.next));
    t.entries.emplace(t.next, &image);
    return t.next;
}

void unregisterImage(std::int32_t handle) noexcept {
    Table& t = table();
    std::lock_guard guard(t.lock);
    t.entries.erase(handle);
}

GpBitmap& imageFromHandle(std::int32_t handle) {
    Table& t = table();
    std::lock_guard guard(t.lock);
    auto it = t.entries.find(handle);
    if (it == t.entries.end()) throw ole::Error("Invalid image handle");
    return *it->second;
}

}  // namespace imaging
