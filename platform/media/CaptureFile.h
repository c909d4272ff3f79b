// The capture file: reserved before a capture, copied out after one.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ole/Types.h"

namespace media {

// The bytes a reservation of that many megabytes stands for, in 64 bits: 2048
// megabytes and more are what they say.
constexpr std::uint64_t megabytes(std::uint32_t count) { return std::uint64_t{count} * 1048576u; }

// ICaptureGraphBuilder2.AllocCapFile: creates the file (empty) and reserves
// bytes of disk space for it without writing them (fallocate, keeping the
// size at 0), so that the capture does not run into a full disk. Where the
// file system cannot reserve, the file is only created. S_OK, or a failure
// when the file cannot be created or the space is not there.
HRESULT allocCaptureFile(const std::string& path, std::uint64_t bytes);

// ICaptureGraphBuilder2.CopyCaptureFile: the captured data of from written to
// to (through a temporary file beside it, renamed over it when complete).
HRESULT copyCaptureFile(const std::string& from, const std::string& to);

// Deletes the file at path when it is a file (or a link); anything else
// (folders, devices) is left alone. True when nothing is there afterwards.
bool deleteCaptureFile(const std::string& path);

}  // namespace media
