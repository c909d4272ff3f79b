// The type of a file as the freedesktop.org shared MIME database gives it: the
// glob patterns of its name first, then the magic rules of its content. The
// database is the installed one (/usr/share/mime), read once.
#pragma once

#include <string>
#include <vector>

namespace shell {

// "inode/directory" for a folder; "application/x-zerosize" for an empty file
// no pattern names; "text/plain" or "application/octet-stream" for content
// nothing recognises; empty when the path does not exist.
std::string mimeTypeOf(const std::string& path);

// The icon names to try for a type, most specific first: the database's own
// icon, the type's name with '/' turned to '-', its generic icon, the same
// for the types it is a kind of, and finally a generic icon of its media.
std::vector<std::string> iconNamesFor(const std::string& mimeType);

}  // namespace shell
