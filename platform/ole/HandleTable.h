// Objects handed from one object of the library to another as 32-bit handles.
//
// The interfaces carry a raster or an image in a hidden 32-bit long property:
// a 64-bit address does not fit, and a number a script made up must never
// become a pointer. So an object registers what it hands out here once and
// gets a handle: a positive number not given out again until two thousand
// million more handles have been made (small numbers, what a script would
// guess first, are never used). The receiver looks the handle up on every
// use; one that names nothing (made up, or of an object already gone) fails
// with the table's own message instead of touching memory. The owner keeps
// the registered object in place while it lives and removes it in its
// destructor. A table is shared by all threads and guarded by a lock.
//
//   ole::HandleTable<TBitmap>& bitmaps() {
//       static ole::HandleTable<TBitmap> table("Invalid bitmap handle");
//       return table;
//   }
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "platform/ole/Error.h"

namespace ole {

template <class T>
class HandleTable {
public:
    static constexpr std::int32_t kFirst = 0x101;

    explicit HandleTable(const char* unknownHandleMessage) noexcept : unknown_(unknownHandleMessage) {}
    HandleTable(const HandleTable&) = delete;
    HandleTable& operator=(const HandleTable&) = delete;

    std::int32_t add(T& object) {
        std::lock_guard guard(lock_);
        // Handles count up; after the last positive one the count starts over
        // above the handles still in use.
        do {
            next_ = next_ == INT32_MAX ? kFirst : next_ + 1;
        } while (entries_.count(next_));
        entries_.emplace(next_, &object);
        return next_;
    }

    void remove(std::int32_t handle) noexcept {
        std::lock_guard guard(lock_);
        entries_.erase(handle);
    }

    // Throws ole::Error(the table's message) for a handle that names nothing.
    T& find(std::int32_t handle) const {
        std::lock_guard guard(lock_);
        const auto it = entries_.find(handle);
        if (it == entries_.end()) throw Error(unknown_);
        return *it->second;
    }

    // Where counting goes on from (a test walks the wrap-around with it).
    void restartAfter(std::int32_t handle) noexcept {
        std::lock_guard guard(lock_);
        next_ = handle;
    }

private:
    mutable std::mutex lock_;
    std::unordered_map<std::int32_t, T*> entries_;
    std::int32_t next_ = kFirst - 1;
    const char* unknown_;
};

}  // namespace ole
