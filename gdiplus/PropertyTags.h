// The names under which the GDI object shows property items: the library's
// identifier of each tag ("PropertyTag" + key) and of each value type.
#pragma once

#include <cstdint>
#include <string_view>

namespace gdiplus {

// The key of a tag id ("EquipMake" for 010F, "TransferFuncition" for 012D as
// the library spells it); empty for an id the table does not name.
std::string_view propertyTagKey(std::uint32_t id);

// "PropertyTagTypeShort" and the like; "Nothing" for 0, 6 and 8, "<UnKnown>"
// for any type the table does not name.
std::string_view propertyTypeName(std::uint16_t type);

}  // namespace gdiplus
