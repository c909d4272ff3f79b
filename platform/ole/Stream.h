// Streams for C++ callers: memory streams built from bytes and the whole
// contents of a stream read back. The C entry points are in Api.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ole/ComPtr.h"
#include "platform/ole/Error.h"
#include "platform/ole/Export.h"

namespace ole {

// A growable memory stream holding a copy of data[0..n), positioned at 0.
PIX_EXPORT ComPtr<IStream> createMemoryStream(const void* data = nullptr, std::size_t n = 0);
// A file stream (grfMode as SHCreateStreamOnFileA); throws ole::Error
// "Cannot open file %s" / "Cannot create file %s" on failure.
PIX_EXPORT ComPtr<IStream> openFileStream(const std::string& path, std::uint32_t grfMode);
// Everything from the start of the stream to its end; the seek position ends
// at the end. Throws ole::Error("Stream read error") on failure.
PIX_EXPORT std::vector<std::uint8_t> readAllBytes(IStream* stream);

}  // namespace ole
