// Where libpixmora.so was loaded from: the path registration writes under
// InprocServer32 and into the type library's keys.
#pragma once

#include <string>

namespace server {

// The library's full path as the loader reports it (made absolute when the
// loader was given a relative one); stored as it is, blanks included.
std::string modulePath();

// The folder part of path with its trailing separator ("/usr/lib/" for
// "/usr/lib/libpixmora.so").
std::string folderOf(const std::string& path);

}  // namespace server
