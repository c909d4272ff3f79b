// The dates of a file as automation dates: created (its birth time where the
// file system keeps one, else its last change), modified and accessed.
#pragma once

#include <string>

#include <sys/stat.h>

#include "platform/ole/Variant.h"

namespace host {

enum class FileTime { Created, Modified, Accessed };

// A VT_DATE variant.
ole::Variant fileTime(const std::string& path, const struct stat& st, FileTime which);

}  // namespace host
