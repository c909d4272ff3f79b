// Scripting.FileSystemObject, served by the host itself: files, folders and
// text files as scripts written for the Windows Script Host use them. Paths are
// the script's own (ScriptPaths.h); nothing here runs a command, and nothing
// replaces what is not a regular file.
//
// Members: FileExists, FolderExists, GetFile, GetFolder, CreateFolder,
// DeleteFile(FileSpec, [Force]), DeleteFolder(FolderSpec, [Force]),
// CopyFile(Source, Destination, [OverWriteFiles]), MoveFile(Source,
// Destination) (the last part of a source may hold "*" and "?"),
// OpenTextFile(FileName, [IOMode], [Create], [Format]), CreateTextFile(FileName,
// [Overwrite], [Unicode]), GetStandardStream(StandardStreamType), BuildPath,
// GetBaseName, GetExtensionName, GetFileName, GetParentFolderName,
// GetAbsolutePathName, GetTempName. Text files are UTF-8 whatever Format or
// Unicode ask for.
#pragma once

#include <span>
#include <string>

#include "host/HostDispatch.h"

namespace host {

inline constexpr const char* kFileSystemProgId = "Scripting.FileSystemObject";

class FileSystemObject final : public HostDispatch<FileSystemObject> {
public:
    static std::span<const HostMember<FileSystemObject>> members();

    ole::Variant fileExists(const CallArgs&);
    ole::Variant folderExists(const CallArgs&);
    ole::Variant getFile(const CallArgs&);
    ole::Variant getFolder(const CallArgs&);
    ole::Variant createFolder(const CallArgs&);
    ole::Variant deleteFile(const CallArgs&);
    ole::Variant deleteFolder(const CallArgs&);
    ole::Variant copyFile(const CallArgs&);
    ole::Variant moveFile(const CallArgs&);
    ole::Variant openTextFile(const CallArgs&);
    ole::Variant createTextFile(const CallArgs&);
    ole::Variant getStandardStream(const CallArgs&);
    ole::Variant buildPath(const CallArgs&);
    ole::Variant getBaseName(const CallArgs&);
    ole::Variant getExtensionName(const CallArgs&);
    ole::Variant getFileName(const CallArgs&);
    ole::Variant getParentFolderName(const CallArgs&);
    ole::Variant getAbsolutePathName(const CallArgs&);
    ole::Variant getTempName(const CallArgs&);

private:
    ~FileSystemObject() override = default;
};

// A text stream writing a new file (or, with overwrite, over a regular file).
ole::Variant createTextStream(const std::string& path, bool overwrite);
// Removes the folder and everything in it (links are removed, not followed).
void deleteFolderTree(const std::string& path, bool force);

// A host-made stream over the process's standard input (0), output (1) or
// error (2).
ole::ComPtr<IDispatch> standardStream(int which);

}  // namespace host
