// DISPIDs and member kinds remembered per (object type, name), so a script
// that calls the same member many times asks the object for its name once.
#pragma once

#include <functional>
#include <string>
#include <string_view>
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
};

class MemberCache {
public:
    Member* find(const void* type, std::string_view name);
    Member& insert(const void* type, std::string_view name, DISPID id);

private:
    struct Key {
        const void* type;
        std::string name;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept {
            return std::hash<std::string>()(k.name) ^ (std::hash<const void*>()(k.type) * 31);
        }
    };
    std::unordered_map<Key, Member, KeyHash> members_;
};

}  // namespace host
