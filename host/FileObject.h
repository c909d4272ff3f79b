// A file of the file system object (GetFile, Files collections): its name,
// path (the default member), size, dates and folder, and what can be done to
// it. The path is the one it was reached by; Move and a new Name change it.
//
// Members: Path, Name (also written: renames in place), ShortName, ShortPath,
// Size, Type, Attributes, DateCreated, DateLastModified, DateLastAccessed,
// ParentFolder, Delete([Force]), Copy(Destination, [OverWriteFiles]),
// Move(Destination), OpenAsTextStream([IOMode], [Format]).
#pragma once

#include <span>
#include <string>

#include <sys/stat.h>

#include "host/HostDispatch.h"

namespace host {

class FileObject final : public HostDispatch<FileObject> {
public:
    explicit FileObject(std::string path) : path_(std::move(path)) {}
    static std::span<const HostMember<FileObject>> members();

    ole::Variant getPath(const CallArgs&);
    ole::Variant getName(const CallArgs&);
    ole::Variant setName(const CallArgs&);
    ole::Variant getSize(const CallArgs&);
    ole::Variant getType(const CallArgs&);
    ole::Variant getAttributes(const CallArgs&);
    ole::Variant getDateCreated(const CallArgs&);
    ole::Variant getDateLastModified(const CallArgs&);
    ole::Variant getDateLastAccessed(const CallArgs&);
    ole::Variant getParentFolder(const CallArgs&);
    ole::Variant delete_(const CallArgs&);
    ole::Variant copy(const CallArgs&);
    ole::Variant move(const CallArgs&);
    ole::Variant openAsTextStream(const CallArgs&);

private:
    ~FileObject() override = default;
    // stat() of the file; "File not found" once it is gone.
    struct stat status() const;

    std::string path_;
};

}  // namespace host
