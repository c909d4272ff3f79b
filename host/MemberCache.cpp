#include "host/MemberCache.h"

namespace host {

Member* MemberCache::find(const void* type, std::string_view name) {
    if (!type) return nullptr;  // no type to share the entry with
    auto it = members_.find(Key{type, std::string(name)});
    return it == members_.end() ? nullptr : &it->second;
}

Member& MemberCache::insert(const void* type, std::string_view name, DISPID id) {
    Member& m = members_[Key{type, std::string(name)}];
    m.id = id;
    return m;
}

}  // namespace host
