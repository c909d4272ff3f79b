// Every file the system writes goes through here: the bytes go to a temporary
// file beside the target, which is renamed over the target only once complete.
// A failed save leaves the client's previous file as it was and no temporary
// file behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace shell {

// Writes bytes to path atomically. A symlink is followed and the file it names
// replaced; a folder, FIFO, device or socket is never replaced. Throws
// ole::Error("Cannot create file <path>") when the file cannot be created or the
// target is no regular file, ole::Error("Stream write error") when writing fails.
void writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes);

// For writers that produce their output piecewise: produce() is called with a
// FILE* open on the temporary file; if it throws, the temporary is removed and
// the error passes on.
void writeFileAtomically(const std::string& path, const std::function<void(std::FILE*)>& produce);

// Opens a regular file for reading, or gives nullptr (errno set) for anything
// else: a FIFO neither blocks the open nor is read for ever, a device such as
// an endless stream of zeros is never read, a folder is no file.
std::FILE* openRegularFile(const std::string& path);

// Reads a whole regular file. Throws ole::Error("Cannot open file <path>") when
// it cannot be opened or is no regular file.
std::vector<std::uint8_t> readWholeFile(const std::string& path);

}  // namespace shell
