// The system's shared value form for whole files and raw pixel rows: a VARIANT
// of type VT_ARRAY | VT_UI1, one dimension, lower bound 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/ole/Export.h"
#include "platform/ole/Variant.h"

namespace ole {

// A byte array holding a copy of data[0..n); n == 0 gives bounds 0 and -1.
PIX_EXPORT Variant makeByteArray(const void* data, std::size_t n);
inline Variant makeByteArray(const std::vector<std::uint8_t>& bytes) {
    return makeByteArray(bytes.data(), bytes.size());
}

// The bytes of a byte array passed by a client: VT_ARRAY | VT_UI1, directly or
// through VT_BYREF / VT_VARIANT | VT_BYREF. Anything else (no safe array, or
// elements that are not single bytes) throws ole::Error("Variant does not hold
// a byte array").
PIX_EXPORT std::vector<std::uint8_t> readByteArray(const VARIANT& v);

}  // namespace ole
