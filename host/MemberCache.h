// DISPIDs and member kinds remembered per (object type, name), so a script
// that reads the same member many times asks the object for its name once.
//
// Names are the engine's own strings, known by their heap address: the engine
// keeps one copy of each distinct text, so a name used again arrives at the
// same address, and a lookup costs no text conversion. The caller keeps every
// name it inserts alive (so the address cannot pass to another text).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <unordered_map>

#include "platform/ole/Types.h"

namespace host {

enum class MemberKind {
    Unknown,   // not yet probed
    Property,  // a property read without arguments
    Callable,  // a method, or a property that takes arguments: read by calling it
};

struct Member {
    DISPID id = DISPID_UNKNOWN;
    MemberKind kind = MemberKind::Unknown;
    std::string name;  // UTF-8, as the script wrote it: for messages
};

class MemberCache {
public:
    Member* find(const void* type, const void* name) noexcept {
        if (!type) return nullptr;  // no type to share the entry with
        const auto it = members_.find(Key{type, name});
        return it == members_.end() ? nullptr : &it->second;
    }
    // Entries stay where they are for the cache's lifetime.
    Member& insert(const void* type, const void* name, DISPID id, std::string nameUtf8);

private:
    struct Key {
        const void* type;
        const void* name;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept {
            return std::hash<const void*>()(k.name) ^ (std::hash<const void*>()(k.type) * 31);
        }
    };
    std::unordered_map<Key, Member, KeyHash> members_;
};

}  // namespace host
