/*
 * Files a DISPID under type and name; inserting again replaces both but keeps kind.
 */
#include "host/MemberCache.h"

#include <utility>

namespace host {

Member& MemberCache::insert(const void* type, const void* name, DISPID id, std::string nameUtf8) {
    Member& m = members_[Key{type, name}];
    m.id = id;
    m.name = std::move(nameUtf8);
    return m;
}

}  // namespace host
