/*
 * Implements a script-visible file as a stored path plus file system calls made afresh on each
 * request. A member table ties script names to handlers, which take their arguments from CallArgs
 * and return a Variant or throw RuntimeFailure. Most handlers call status() first, so a file that
 * has vanished is reported before anything else happens. The path is the object's only state: a
 * successful rename or move replaces it, while copying and deleting leave it as it was.
 */
#include "host/FileObject.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>

#include "host/FileTimes.h"
#include "host/FolderItems.h"
#include "host/ScriptPaths.h"
#include "host/TextStream.h"

namespace host {

namespace {

using M = HostMember<FileObject>;
constexpr std::uint16_t GET = DISPATCH_PROPERTYGET, PUT = DISPATCH_PROPERTYPUT, CALL = DISPATCH_METHOD;

// The two numbers after the flags are the fewest and most arguments. Name appears twice under one
// id, once for reading and once for writing, and the short forms share the handlers of the full
// ones. Path has DISPID_VALUE, which makes it the object's default value.
const M kMembers[] = {
    {u"Path", DISPID_VALUE, GET, 0, 0, &FileObject::getPath},
    {u"Name", 1000, GET, 0, 0, &FileObject::getName},
    {u"Name", 1000, PUT, 1, 1, &FileObject::setName},
    {u"ShortPath", 1002, GET, 0, 0, &FileObject::getPath},
    {u"ShortName", 1004, GET, 0, 0, &FileObject::getName},
    {u"Attributes", 1003, GET, 0, 0, &FileObject::getAttributes},
    {u"DateCreated", 1006, GET, 0, 0, &FileObject::getDateCreated},
    {u"DateLastAccessed", 1007, GET, 0, 0, &FileObject::getDateLastAccessed},
    {u"DateLastModified", 1008, GET, 0, 0, &FileObject::getDateLastModified},
    {u"ParentFolder", 1009, GET, 0, 0, &FileObject::getParentFolder},
    {u"Size", 1010, GET, 0, 0, &FileObject::getSize},
    {u"Type", 1011, GET, 0, 0, &FileObject::getType},
    {u"Delete", 1200, CALL, 0, 1, &FileObject::delete_},
    {u"Copy", 1202, CALL, 1, 2, &FileObject::copy},
    {u"Move", 1204, CALL, 1, 1, &FileObject::move},
    {u"OpenAsTextStream", 1100, CALL, 0, 2, &FileObject::openAsTextStream},
};

}  // namespace

std::span<const HostMember<FileObject>> FileObject::members() { return kMembers; }

// Nothing is cached, so each caller sees the file as it is now. A folder or pipe that has taken
// over the path is refused like a missing file.
struct stat FileObject::status() const {
    struct stat st{};
    if (!statPath(path_, st) || !S_ISREG(st.st_mode)) throw RuntimeFailure(RuntimeError::FileNotFound);
    return st;
}

ole::Variant FileObject::getPath(const CallArgs&) { return ole::Variant(path_); }
ole::Variant FileObject::getName(const CallArgs&) { return ole::Variant(pathFileName(path_)); }

// A new name in the same folder; never over something that is there.
ole::Variant FileObject::setName(const CallArgs& args) {
    const std::string name = args.text(0);
    // A slash would move the file to another folder, and "." and ".." name folders, not files.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        throw RuntimeFailure(RuntimeError::InvalidCall);
    status();
    const std::string target = pathJoin(pathParent(path_), name);
    // RENAME_NOREPLACE makes the existence test and the rename one step in the kernel, so a file
    // created in between cannot be overwritten.
    if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0)
        throw RuntimeFailure(errorOf(errno, RuntimeError::FileNotFound));
    // The path changes only after the rename has succeeded; on failure the object still points to
    // the old name.
    path_ = target;
    return {};
}

ole::Variant FileObject::getSize(const CallArgs&) {
    const auto size = static_cast<double>(status().st_size);
    // Sizes up to the largest 32-bit integer are returned as integers, larger ones as doubles:
    // 3000000000 bytes comes back as a double.
    if (size <= 2147483647.0) return ole::Variant(static_cast<std::int32_t>(size));
    return ole::Variant(size);
}

// What a file manager shows: its extension in capitals and "File".
ole::Variant FileObject::getType(const CallArgs&) {
    // Called only for its error when the file is gone. An extension of "png" then gives "PNG
    // File".
    status();
    std::string ext = pathExtension(path_);
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ole::Variant(ext.empty() ? std::string("File") : ext + " File");
}

// ReadOnly (1) when no one may write it; Archive (32) as every file has.
ole::Variant FileObject::getAttributes(const CallArgs&) {
    const struct stat st = status();
    // 0222 covers the write bits of owner, group and others. Mode 0444 has none of them and gives
    // 32 | 1 = 33; mode 0644 gives 32.
    return ole::Variant(static_cast<std::int32_t>(32 | ((st.st_mode & 0222) == 0 ? 1 : 0)));
}

ole::Variant FileObject::getDateCreated(const CallArgs&) { return fileTime(path_, status(), FileTime::Created); }
ole::Variant FileObject::getDateLastModified(const CallArgs&) {
    return fileTime(path_, status(), FileTime::Modified);
}
ole::Variant FileObject::getDateLastAccessed(const CallArgs&) {
    return fileTime(path_, status(), FileTime::Accessed);
}

ole::Variant FileObject::getParentFolder(const CallArgs&) {
    status();
    const std::string parent = pathParent(path_);
    // A bare file name has no folder part, so the current folder is used, made absolute.
    return folderItem(parent.empty() ? pathAbsolute(".") : parent);
}

// Without Force, a file no one may write stays, as a read-only file does.
ole::Variant FileObject::delete_(const CallArgs& args) {
    const struct stat st = status();
    // On Linux, unlink depends on the permissions of the folder, not of the file, so a read-only
    // file would be deleted without this test.
    if (!args.boolean(0, false) && (st.st_mode & 0222) == 0) throw RuntimeFailure(RuntimeError::PermissionDenied);
    if (::unlink(path_.c_str()) != 0) throw RuntimeFailure(errorOf(errno, RuntimeError::FileNotFound));
    return {};
}

ole::Variant FileObject::copy(const CallArgs& args) {
    status();
    std::string target = args.text(0);
    if (target.empty()) throw RuntimeFailure(RuntimeError::InvalidCall);
    // A trailing slash means "into this folder": "out/" becomes the file's own name inside out. A
    // folder given without the slash is refused by the next test.
    if (target.back() == '/') target = pathJoin(target, pathFileName(path_));
    if (isFolder(target)) throw RuntimeFailure(RuntimeError::PermissionDenied);
    struct stat st{};
    if (statPath(target, st) && !args.boolean(1, true)) throw RuntimeFailure(RuntimeError::FileAlreadyExists);
    copyRegularFile(path_, target);
    return {};
}

ole::Variant FileObject::move(const CallArgs& args) {
    status();
    std::string target = args.text(0);
    if (target.empty()) throw RuntimeFailure(RuntimeError::InvalidCall);
    // Unlike copy, an existing folder is accepted here without a trailing slash.
    if (target.back() == '/' || isFolder(target)) target = pathJoin(target, pathFileName(path_));
    if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        // EXDEV means the target is on another file system, where a rename cannot work, so the
        // file is copied and the source removed. The existence test is repeated by hand because
        // RENAME_NOREPLACE did not get to decide.
        if (errno != EXDEV) throw RuntimeFailure(errorOf(errno, RuntimeError::PathNotFound));
        struct stat st{};
        if (statPath(target, st)) throw RuntimeFailure(RuntimeError::FileAlreadyExists);
        copyRegularFile(path_, target);
        ::unlink(path_.c_str());
    }
    path_ = target;
    return {};
}

ole::Variant FileObject::openAsTextStream(const CallArgs& args) {
    status();
    // 1 reads, 2 empties the file and writes, 8 appends; other numbers are refused. The status()
    // call above matters for 2 and 8, as fopen would otherwise create a missing file.
    const std::int32_t mode = args.integer(0, 1);
    const char* how = mode == 1 ? "rb" : mode == 2 ? "wb" : mode == 8 ? "ab" : nullptr;
    if (!how) throw RuntimeFailure(RuntimeError::InvalidCall);
    std::FILE* f = std::fopen(path_.c_str(), how);
    if (!f) throw RuntimeFailure(errorOf(errno, RuntimeError::FileNotFound));
    auto stream = makeHostObject<TextStream>(f, mode == 1 ? TextStream::Mode::Read : TextStream::Mode::Write, true);
    return ole::Variant(stream.get());
}

}  // namespace host
