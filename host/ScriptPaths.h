// Paths as the file system object reads them: the script's own text, parts
// separated by "/" (a run of them counts as one, a trailing one names the same
// thing as without it), no drive letters. A backslash is an ordinary character
// of a name here, as it is to the system.
#pragma once

#include <string>
#include <vector>

#include <sys/stat.h>

#include "host/RuntimeError.h"

namespace host {

std::string pathFileName(const std::string& path);    // "a/b.txt" -> "b.txt"
std::string pathParent(const std::string& path);      // "a/b.txt" -> "a"; "/a" -> "/"; "b" -> ""
std::string pathBaseName(const std::string& path);    // "a/b.tar.gz" -> "b.tar"
std::string pathExtension(const std::string& path);   // "a/b.tar.gz" -> "gz"
std::string pathJoin(const std::string& folder, const std::string& name);
std::string pathAbsolute(const std::string& path);    // from the working folder, "." and ".." resolved
bool hasWildcard(const std::string& path);            // "*" or "?" in its last part

// The entries of the folder part of spec whose names match its last part
// ("*" any run, "?" one character), sorted: regular files, or folders.
std::vector<std::string> matchingEntries(const std::string& spec, bool folders);

// stat() of the path (through symbolic links); false when there is nothing.
bool statPath(const std::string& path, struct stat& st);
bool isRegularFile(const std::string& path);
bool isFolder(const std::string& path);

// The run-time error of a failed system call; ENOENT reads as `missing`.
RuntimeError errorOf(int errnum, RuntimeError missing);

// Copies a regular file: written beside the target under a temporary name and
// renamed over it when complete, so a failed copy leaves the old target whole.
// The target must be a regular file (reached through any links, which stay)
// or nothing; else "Permission denied".
void copyRegularFile(const std::string& from, const std::string& to);

// The same for bytes in memory.
void writeRegularFile(const std::string& to, const char* data, std::size_t size);

// The folder listing of a path, sorted by name (names only).
std::vector<std::string> folderEntries(const std::string& folder);

}  // namespace host
