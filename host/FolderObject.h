// A folder of the file system object (GetFolder, CreateFolder, SubFolders,
// ParentFolder): its name, path (the default member), dates, the total size of
// what it holds, and its Files and SubFolders collections.
//
// Members: Path, Name, ShortName, ShortPath, Size, Type, Attributes,
// DateCreated, DateLastModified, DateLastAccessed, ParentFolder, IsRootFolder,
// Files, SubFolders, Delete([Force]), CreateTextFile(FileName, [Overwrite],
// [Unicode]).
#pragma once

#include <span>
#include <string>

#include <sys/stat.h>

#include "host/HostDispatch.h"

namespace host {

class FolderObject final : public HostDispatch<FolderObject> {
public:
    explicit FolderObject(std::string path) : path_(std::move(path)) {}
    static std::span<const HostMember<FolderObject>> members();

    ole::Variant getPath(const CallArgs&);
    ole::Variant getName(const CallArgs&);
    ole::Variant getSize(const CallArgs&);
    ole::Variant getType(const CallArgs&);
    ole::Variant getAttributes(const CallArgs&);
    ole::Variant getDateCreated(const CallArgs&);
    ole::Variant getDateLastModified(const CallArgs&);
    ole::Variant getDateLastAccessed(const CallArgs&);
    ole::Variant getParentFolder(const CallArgs&);
    ole::Variant getIsRootFolder(const CallArgs&);
    ole::Variant getFiles(const CallArgs&);
    ole::Variant getSubFolders(const CallArgs&);
    ole::Variant delete_(const CallArgs&);
    ole::Variant createTextFile(const CallArgs&);

private:
    ~FolderObject() override = default;
    struct stat status() const;  // "Path not found" once it is gone

    std::string path_;
};

}  // namespace host
