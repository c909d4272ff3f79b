// Every automation object a script holds. A script wrapper points at its entry;
// the entry owns the one reference the host keeps, which goes when the wrapper
// is finalized, or at the latest when the host shuts down.
#pragma once

#include <memory>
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

    DispatchRef& add(ole::ComPtr<IDispatch> disp, std::string progId);
    // Drops the entry and its reference; unknown entries are ignored.
    void remove(const DispatchRef* ref) noexcept;
    // Releases every reference still held (the entries stay, empty, so that a
    // wrapper finalized later finds nothing to release).
    void releaseAll() noexcept;
    std::size_t size() const noexcept { return refs_.size(); }

private:
    std::unordered_map<const DispatchRef*, std::unique_ptr<DispatchRef>> refs_;
};

}  // namespace host
