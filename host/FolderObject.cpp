/*
 * Answers a script's questions about one folder, of which it keeps nothing but the path. Apart
 * from the path and name getters, every member first calls status(), which looks at the disk again
 * and throws once the path no longer leads to a directory. Dates then go through fileTime, the
 * parent and the collections become new host objects, and deleting or creating text files is left
 * to the file system object's functions.
 */
#include "host/FolderObject.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "host/FileSystemObject.h"
#include "host/FileTimes.h"
#include "host/FolderItems.h"
#include "host/ScriptPaths.h"

namespace host {

namespace {

using M = HostMember<FolderObject>;
constexpr std::uint16_t GET = DISPATCH_PROPERTYGET, CALL = DISPATCH_METHOD;

// The last two numbers of a row are the least and the most arguments, which Invoke checks before
// the body runs. CreateTextFile takes a third argument that its body does not read.
const M kMembers[] = {
    {u"Path", DISPID_VALUE, GET, 0, 0, &FolderObject::getPath},
    {u"Name", 1000, GET, 0, 0, &FolderObject::getName},
    {u"ShortPath", 1002, GET, 0, 0, &FolderObject::getPath},
    {u"ShortName", 1004, GET, 0, 0, &FolderObject::getName},
    {u"Attributes", 1003, GET, 0, 0, &FolderObject::getAttributes},
    {u"DateCreated", 1006, GET, 0, 0, &FolderObject::getDateCreated},
    {u"DateLastAccessed", 1007, GET, 0, 0, &FolderObject::getDateLastAccessed},
    {u"DateLastModified", 1008, GET, 0, 0, &FolderObject::getDateLastModified},
    {u"ParentFolder", 1009, GET, 0, 0, &FolderObject::getParentFolder},
    {u"Size", 1010, GET, 0, 0, &FolderObject::getSize},
    {u"Type", 1011, GET, 0, 0, &FolderObject::getType},
    {u"IsRootFolder", 10000, GET, 0, 0, &FolderObject::getIsRootFolder},
    {u"SubFolders", 10002, GET, 0, 0, &FolderObject::getSubFolders},
    {u"Files", 10003, GET, 0, 0, &FolderObject::getFiles},
    {u"Delete", 1200, CALL, 0, 1, &FolderObject::delete_},
    {u"CreateTextFile", 10004, CALL, 1, 3, &FolderObject::createTextFile},
};

// Bytes of the regular files below the folder; links are not followed, and
// what cannot be read counts as nothing.
double treeSize(const std::string& folder, int depth) {
    // Each level keeps its directory open while it descends, so this bounds both descriptors and
    // stack: depths 0 to 64 are counted, with at most 65 directories open at once, and anything
    // deeper adds 0.
    if (depth > 64) return 0;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    double total = 0;
    const int fd = ::dirfd(dir);
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st{};
        // Looking the name up relative to the open directory avoids resolving the whole path
        // again. Without the no-follow flag, a link to a folder above could make the walk go round
        // in circles.
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(st.st_mode)) total += static_cast<double>(st.st_size);
        else if (S_ISDIR(st.st_mode)) total += treeSize(pathJoin(folder, name), depth + 1);
    }
    ::closedir(dir);
    return total;
}

}  // namespace

std::span<const HostMember<FolderObject>> FolderObject::members() { return kMembers; }

struct stat FolderObject::status() const {
    struct stat st{};
    // A path that now leads to a regular file fails just like a missing one.
    if (!statPath(path_, st) || !S_ISDIR(st.st_mode)) throw RuntimeFailure(RuntimeError::PathNotFound);
    return st;
}

ole::Variant FolderObject::getPath(const CallArgs&) { return ole::Variant(path_); }
ole::Variant FolderObject::getName(const CallArgs&) { return ole::Variant(pathFileName(path_)); }

ole::Variant FolderObject::getSize(const CallArgs&) {
    status();
    const double size = treeSize(path_, 0);
    // A size that fits goes out as a 32-bit integer: 2147483647 still does, while 2147483648 goes
    // out as a double.
    if (size <= 2147483647.0) return ole::Variant(static_cast<std::int32_t>(size));
    return ole::Variant(size);
}

ole::Variant FolderObject::getType(const CallArgs&) {
    status();
    return ole::Variant("File Folder");
}

// Directory (16), and ReadOnly (1) when no one may write into it.
ole::Variant FolderObject::getAttributes(const CallArgs&) {
    const struct stat st = status();
    // The mask covers the write bits of owner, group and others: mode 0555 gives 17, mode 0755
    // gives 16.
    return ole::Variant(static_cast<std::int32_t>(16 | ((st.st_mode & 0222) == 0 ? 1 : 0)));
}

ole::Variant FolderObject::getDateCreated(const CallArgs&) { return fileTime(path_, status(), FileTime::Created); }
ole::Variant FolderObject::getDateLastModified(const CallArgs&) {
    return fileTime(path_, status(), FileTime::Modified);
}
ole::Variant FolderObject::getDateLastAccessed(const CallArgs&) {
    return fileTime(path_, status(), FileTime::Accessed);
}

// Null at the root, as a folder above the root is nothing.
ole::Variant FolderObject::getParentFolder(const CallArgs&) {
    status();
    const std::string full = pathAbsolute(path_);
    if (full == "/") {
        ole::Variant none;
        // A null object pointer is not the same as an empty variant: the type still says that an
        // object was asked for.
        none.get()->vt = VT_DISPATCH;
        none.get()->pdispVal = nullptr;
        return none;
    }
    const std::string parent = pathParent(path_);
    // The parent is taken from the path as the script wrote it, so a relative path can give a
    // relative parent; the absolute form steps in when the written one yields none.
    return folderItem(parent.empty() ? pathParent(full) : parent);
}

ole::Variant FolderObject::getIsRootFolder(const CallArgs&) {
    status();
    return ole::Variant(pathAbsolute(path_) == "/");
}

ole::Variant FolderObject::getFiles(const CallArgs&) {
    status();
    // The collection gets its own copy of the path and can outlive this object.
    auto items = makeHostObject<FolderItems>(path_, FolderItems::Kind::Files);
    return ole::Variant(items.get());
}

ole::Variant FolderObject::getSubFolders(const CallArgs&) {
    status();
    auto items = makeHostObject<FolderItems>(path_, FolderItems::Kind::Folders);
    return ole::Variant(items.get());
}

ole::Variant FolderObject::delete_(const CallArgs& args) {
    status();
    deleteFolderTree(path_, args.boolean(0, false));
    return {};
}

ole::Variant FolderObject::createTextFile(const CallArgs& args) {
    status();
    const std::string name = args.text(0);
    // Invoke has already refused an omitted name, but an empty string counts as given and has to
    // be caught here.
    if (name.empty()) throw RuntimeFailure(RuntimeError::InvalidCall);
    // An omitted Overwrite means true, so an existing regular file is written over.
    return createTextStream(pathJoin(path_, name), args.boolean(1, true));
}

}  // namespace host
