// Every automation object a script holds. A script wrapper's target points at
// its entry; the entry owns the one reference the host keeps, which goes when
// the wrapper is finalized, or at the latest when the host shuts down.
#pragma once

#include <string>
#include <unordered_map>

#include "platform/ole/ComPtr.h"

namespace host {

struct DispatchRef {
    ole::ComPtr<IDispatch> disp;
    // The ProgID the script created it by; empty for objects handed out by calls.
    std::string progId;
    // Objects of one class share their method table, so its address names the
    // type for the member cache.
    const void* typeKey = nullptr;
};

class ObjectTable {
public:
    ObjectTable() = default;
    ObjectTable(const ObjectTable&) = delete;
    ObjectTable& operator=(const ObjectTable&) = delete;
    ~ObjectTable() { releaseAll(); }

    // target is the engine's wrapper target (its heap address), which finds
    // the entry again on every member access without a property lookup. It
    // stays valid until the target's finalizer removes the entry.
    DispatchRef& add(ole::ComPtr<IDispatch> disp, std::string progId, const void* target);
    DispatchRef* find(const void* target) noexcept {
        const auto it = refs_.find(target);
        return it == refs_.end() ? nullptr : &it->second;
    }
    // Drops the entry and its reference; unknown targets are ignored.
    void remove(const void* target) noexcept;
    // Releases every reference still held (the entries stay, empty, so that a
    // wrapper finalized later finds nothing to release).
    void releaseAll() noexcept;
    std::size_t size() const noexcept { return refs_.size(); }

    // Other references a script object holds (an Enumerator's walker), by the
    // holder's heap address; released with the rest.
    void keep(const void* holder, ole::ComPtr<IUnknown> unk) { kept_[holder] = std::move(unk); }
    IUnknown* kept(const void* holder) const noexcept {
        const auto it = kept_.find(holder);
        return it == kept_.end() ? nullptr : it->second.get();
    }
    void forget(const void* holder) noexcept { kept_.erase(holder); }

private:
    std::unordered_map<const void*, ole::ComPtr<IUnknown>> kept_;
    // Entries stay where they are until removed (the map's nodes never move).
    std::unordered_map<const void*, DispatchRef> refs_;
};

}  // namespace host
