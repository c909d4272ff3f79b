/*
 * Gives scripts path handling, file and folder operations, and text streams through one object
 * that holds no state of its own in the code here. Handlers that act on files first pass their
 * paths through requiredPath, then resolve wildcards with sourceFiles and destinations with
 * targetOf before making system calls. Text files are opened through openRegular, which accepts
 * regular files only, and the resulting FILE is wrapped in a TextStream. Failures leave as
 * RuntimeFailure, with errno translated by errorOf. Operations on several files work one by one,
 * so an error partway leaves the earlier files already processed.
 */
#include "host/FileSystemObject.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>

#include "host/FileObject.h"
#include "host/FolderItems.h"
#include "host/FolderObject.h"
#include "host/ScriptPaths.h"
#include "host/TextStream.h"

namespace host {

namespace {

using M = HostMember<FileSystemObject>;
constexpr std::uint16_t CALL = DISPATCH_METHOD;

// The two numbers after the flags are the fewest and most arguments a script may pass; handlers
// supply defaults for the optional ones.
const M kMembers[] = {
    {u"BuildPath", 10000, CALL, 2, 2, &FileSystemObject::buildPath},
    {u"GetParentFolderName", 10002, CALL, 1, 1, &FileSystemObject::getParentFolderName},
    {u"GetFileName", 10003, CALL, 1, 1, &FileSystemObject::getFileName},
    {u"GetBaseName", 10004, CALL, 1, 1, &FileSystemObject::getBaseName},
    {u"GetExtensionName", 10005, CALL, 1, 1, &FileSystemObject::getExtensionName},
    {u"GetAbsolutePathName", 10006, CALL, 1, 1, &FileSystemObject::getAbsolutePathName},
    {u"GetTempName", 10007, CALL, 0, 0, &FileSystemObject::getTempName},
    {u"FileExists", 10010, CALL, 1, 1, &FileSystemObject::fileExists},
    {u"FolderExists", 10011, CALL, 1, 1, &FileSystemObject::folderExists},
    {u"GetFile", 10013, CALL, 1, 1, &FileSystemObject::getFile},
    {u"GetFolder", 10014, CALL, 1, 1, &FileSystemObject::getFolder},
    {u"DeleteFile", 1200, CALL, 1, 2, &FileSystemObject::deleteFile},
    {u"DeleteFolder", 1201, CALL, 1, 2, &FileSystemObject::deleteFolder},
    {u"MoveFile", 1204, CALL, 2, 2, &FileSystemObject::moveFile},
    {u"CopyFile", 1206, CALL, 2, 3, &FileSystemObject::copyFile},
    {u"CreateFolder", 1208, CALL, 1, 1, &FileSystemObject::createFolder},
    {u"CreateTextFile", 1101, CALL, 1, 3, &FileSystemObject::createTextFile},
    {u"OpenTextFile", 1100, CALL, 1, 4, &FileSystemObject::openTextFile},
    {u"GetStandardStream", 1102, CALL, 1, 2, &FileSystemObject::getStandardStream},
};

constexpr int kForReading = 1, kForWriting = 2, kForAppending = 8;

std::string requiredPath(const CallArgs& args, std::size_t i) {
    std::string path = args.text(i);
    // System calls stop reading a path at its first zero character, so a text with one inside
    // would act on a different, shorter name. Callers also rely on the result not being empty, as
    // targetOf reads its last character.
    if (path.empty() || path.find('\0') != std::string::npos) throw RuntimeFailure(RuntimeError::InvalidCall);
    return path;
}

// Opens path as a regular file, never blocking on a pipe or device and never
// touching one; then truncates it when asked.
std::FILE* openRegular(const std::string& path, int flags, RuntimeError missing, bool truncate) {
    // O_RDONLY is zero on Linux and cannot be tested as a bit, so the access mode is masked out
    // and compared.
    const bool reading = (flags & O_ACCMODE) == O_RDONLY;
    struct stat before{};
    // This test comes before the open because opening a device or pipe can already have an effect.
    // With O_EXCL it is skipped: the open itself then fails on whatever exists and yields the
    // fitting error.
    if (::stat(path.c_str(), &before) == 0 && !S_ISREG(before.st_mode) && !(flags & O_EXCL))
        throw RuntimeFailure(reading ? RuntimeError::FileNotFound : RuntimeError::PermissionDenied);
    // O_NONBLOCK keeps the open from waiting for the other end of a pipe, and O_CLOEXEC keeps the
    // descriptor out of programs started later. The umask reduces 0666.
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) throw RuntimeFailure(errorOf(errno, missing));
    struct stat st{};
    // The path may have come to mean something else since the first test, so the descriptor
    // actually opened is checked again.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw RuntimeFailure(reading ? RuntimeError::FileNotFound : RuntimeError::PermissionDenied);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Truncation waits until the descriptor is known to be a regular file, which is why O_TRUNC is
    // not among the open flags.
    if (truncate && ::ftruncate(fd, 0) != 0) {
        // close may change errno, so the cause is saved first.
        const int err = errno;
        ::close(fd);
        throw RuntimeFailure(errorOf(err, missing));
    }
    // The mode has to agree with the flags of the descriptor. Unlike fopen, fdopen does not empty
    // the file for "wb"; the ftruncate above did that where asked.
    const char* mode = reading ? "rb" : (flags & O_APPEND) ? "ab" : "wb";
    std::FILE* f = ::fdopen(fd, mode);
    // A failed fdopen leaves the descriptor with the caller, so it is closed here.
    if (!f) {
        ::close(fd);
        throw RuntimeFailure(RuntimeError::OutOfMemory);
    }
    return f;
}

ole::Variant streamVariant(std::FILE* f, TextStream::Mode mode) {
    auto stream = makeHostObject<TextStream>(f, mode, true);
    return ole::Variant(stream.get());
}

// The files a source names: itself, or what its wildcard matches.
std::vector<std::string> sourceFiles(const std::string& spec) {
    if (hasWildcard(spec)) {
        // A pattern without a folder part is looked up in the current folder. A missing folder and
        // a pattern that matches nothing give different errors, so a returned list is never empty.
        if (!isFolder(pathParent(spec).empty() ? "." : pathParent(spec)))
            throw RuntimeFailure(RuntimeError::PathNotFound);
        auto found = matchingEntries(spec, false);
        if (found.empty()) throw RuntimeFailure(RuntimeError::FileNotFound);
        return found;
    }
    if (!isRegularFile(spec)) throw RuntimeFailure(RuntimeError::FileNotFound);
    return {spec};
}

// Where a file goes: into the destination folder when the destination ends
// with "/" or there are several sources, else the destination itself.
std::string targetOf(const std::string& source, const std::string& destination, bool several) {
    // Callers set several for wildcards too, so "*.txt" needs a folder as its destination even
    // when it matches one file. With several set, source "a/x.txt" and destination "out" give
    // x.txt inside out.
    if (several || destination.back() == '/') {
        if (!isFolder(destination)) throw RuntimeFailure(RuntimeError::PathNotFound);
        return pathJoin(destination, pathFileName(source));
    }
    return destination;
}

}  // namespace

std::span<const HostMember<FileSystemObject>> FileSystemObject::members() { return kMembers; }

// These two tests skip requiredPath, so an empty path does not raise InvalidCall here.
ole::Variant FileSystemObject::fileExists(const CallArgs& args) { return ole::Variant(isRegularFile(args.text(0))); }
ole::Variant FileSystemObject::folderExists(const CallArgs& args) { return ole::Variant(isFolder(args.text(0))); }

ole::Variant FileSystemObject::getFile(const CallArgs& args) {
    const std::string path = requiredPath(args, 0);
    if (!isRegularFile(path)) throw RuntimeFailure(RuntimeError::FileNotFound);
    return fileItem(path);
}

ole::Variant FileSystemObject::getFolder(const CallArgs& args) {
    const std::string path = requiredPath(args, 0);
    if (!isFolder(path)) throw RuntimeFailure(RuntimeError::PathNotFound);
    return folderItem(path);
}

ole::Variant FileSystemObject::createFolder(const CallArgs& args) {
    const std::string path = requiredPath(args, 0);
    // mkdir makes one level only: "a/b" fails while "a" is missing. An existing folder is an error
    // as well.
    if (::mkdir(path.c_str(), 0777) != 0) throw RuntimeFailure(errorOf(errno, RuntimeError::PathNotFound));
    return folderItem(path);
}

ole::Variant FileSystemObject::deleteFile(const CallArgs& args) {
    const std::string spec = requiredPath(args, 0);
    const bool force = args.boolean(1, false);
    // The list is complete before the first deletion. If the second of three files is read-only
    // and force is off, the first is already gone and the other two stay.
    for (const std::string& path : sourceFiles(spec)) {
        struct stat st{};
        // unlink looks at the folder's permissions, not the file's, so read-only files need this
        // test of their own.
        if (statPath(path, st) && !force && (st.st_mode & 0222) == 0)
            throw RuntimeFailure(RuntimeError::PermissionDenied);
        if (::unlink(path.c_str()) != 0) throw RuntimeFailure(errorOf(errno, RuntimeError::FileNotFound));
    }
    return {};
}

void deleteFolderTree(const std::string& path, bool force) {
    struct stat st{};
    // Only the write bits of the top folder are tested, not those of its contents. Mode 0555 is
    // refused without force, 0755 passes.
    if (statPath(path, st) && !force && (st.st_mode & 0222) == 0) throw RuntimeFailure(RuntimeError::PermissionDenied);
    std::error_code ec;
    // The error_code form reports failure without throwing a filesystem exception, so the cause
    // can be turned into a RuntimeFailure like the others.
    std::filesystem::remove_all(path, ec);
    if (ec) throw RuntimeFailure(errorOf(ec.value(), RuntimeError::PathNotFound));
}

ole::Variant FileSystemObject::deleteFolder(const CallArgs& args) {
    const std::string spec = requiredPath(args, 0);
    const bool force = args.boolean(1, false);
    std::vector<std::string> folders;
    // The folders are collected before any is removed. A pattern without matches and a missing
    // folder both end in PathNotFound.
    if (hasWildcard(spec))
        folders = matchingEntries(spec, true);
    else if (isFolder(spec))
        folders.push_back(spec);
    if (folders.empty()) throw RuntimeFailure(RuntimeError::PathNotFound);
    for (const std::string& folder : folders) deleteFolderTree(folder, force);
    return {};
}

ole::Variant FileSystemObject::copyFile(const CallArgs& args) {
    const std::string spec = requiredPath(args, 0);
    const std::string destination = requiredPath(args, 1);
    const bool overwrite = args.boolean(2, true);
    const auto sources = sourceFiles(spec);
    for (const std::string& source : sources) {
        const std::string target = targetOf(source, destination, sources.size() > 1 || hasWildcard(spec));
        // A single file copied to "out" is refused when out is a folder; "out/" copies into it.
        if (isFolder(target)) throw RuntimeFailure(RuntimeError::PermissionDenied);
        struct stat st{};
        if (statPath(target, st) && !overwrite) throw RuntimeFailure(RuntimeError::FileAlreadyExists);
        copyRegularFile(source, target);
    }
    return {};
}

ole::Variant FileSystemObject::moveFile(const CallArgs& args) {
    const std::string spec = requiredPath(args, 0);
    const std::string destination = requiredPath(args, 1);
    const auto sources = sourceFiles(spec);
    for (const std::string& source : sources) {
        std::string target = targetOf(source, destination, sources.size() > 1 || hasWildcard(spec));
        // Unlike copyFile, a single source may name an existing folder without a trailing slash:
        // moving "x.txt" to "out" puts it inside out.
        if (isFolder(target)) target = pathJoin(target, pathFileName(source));
        // RENAME_NOREPLACE refuses an existing target in the same step as the rename, so moving
        // never overwrites.
        if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) continue;
        // EXDEV means source and target are on different file systems. The file is then copied and
        // the source removed, after an existence test that stands in for RENAME_NOREPLACE.
        if (errno != EXDEV) throw RuntimeFailure(errorOf(errno, RuntimeError::PathNotFound));
        struct stat st{};
        if (statPath(target, st)) throw RuntimeFailure(RuntimeError::FileAlreadyExists);
        copyRegularFile(source, target);
        ::unlink(source.c_str());
    }
    return {};
}

ole::Variant createTextStream(const std::string& path, bool overwrite) {
    // Without overwrite, O_EXCL makes the open fail on an existing file. Since O_CREAT makes the
    // file itself, a "missing" error can only concern its folder, hence PathNotFound.
    const int flags = O_WRONLY | O_CREAT | (overwrite ? 0 : O_EXCL);
    return streamVariant(openRegular(path, flags, RuntimeError::PathNotFound, true), TextStream::Mode::Write);
}

ole::Variant FileSystemObject::createTextFile(const CallArgs& args) {
    return createTextStream(requiredPath(args, 0), args.boolean(1, true));
}

ole::Variant FileSystemObject::openTextFile(const CallArgs& args) {
    const std::string path = requiredPath(args, 0);
    const std::int32_t mode = args.integer(1, kForReading);
    const bool create = args.boolean(2, false);
    args.integer(3, 0);  // the format: every text file here is UTF-8
    // Reading ignores create, so a missing file is always an error here.
    if (mode == kForReading)
        return streamVariant(openRegular(path, O_RDONLY, RuntimeError::FileNotFound, false), TextStream::Mode::Read);
    if (mode != kForWriting && mode != kForAppending) throw RuntimeFailure(RuntimeError::InvalidCall);
    // Mode 2 without create gives O_WRONLY alone, so a missing file fails; mode 8 with create adds
    // O_CREAT and O_APPEND. Only mode 2 asks openRegular to empty the file.
    const int flags = O_WRONLY | (create ? O_CREAT : 0) | (mode == kForAppending ? O_APPEND : 0);
    return streamVariant(openRegular(path, flags, RuntimeError::FileNotFound, mode == kForWriting),
                         TextStream::Mode::Write);
}

ole::ComPtr<IDispatch> standardStream(int which) {
    // Numbers other than 0 and 1 fall through to stderr, so callers must check the range first, as
    // getStandardStream does.
    std::FILE* f = which == 0 ? stdin : which == 1 ? stdout : stderr;
    // The last argument is false here but true for files opened by path: these streams belong to
    // the whole process.
    return makeHostObject<TextStream>(f, which == 0 ? TextStream::Mode::Read : TextStream::Mode::Write, false);
}

ole::Variant FileSystemObject::getStandardStream(const CallArgs& args) {
    const std::int32_t which = args.integer(0, 0);
    if (which < 0 || which > 2) throw RuntimeFailure(RuntimeError::InvalidCall);
    return ole::Variant(standardStream(which).get());
}

ole::Variant FileSystemObject::buildPath(const CallArgs& args) {
    return ole::Variant(pathJoin(args.text(0), args.text(1)));
}
ole::Variant FileSystemObject::getBaseName(const CallArgs& args) { return ole::Variant(pathBaseName(args.text(0))); }
ole::Variant FileSystemObject::getExtensionName(const CallArgs& args) {
    return ole::Variant(pathExtension(args.text(0)));
}
ole::Variant FileSystemObject::getFileName(const CallArgs& args) { return ole::Variant(pathFileName(args.text(0))); }
ole::Variant FileSystemObject::getParentFolderName(const CallArgs& args) {
    return ole::Variant(pathParent(args.text(0)));
}
ole::Variant FileSystemObject::getAbsolutePathName(const CallArgs& args) {
    return ole::Variant(pathAbsolute(args.text(0)));
}

// "rad" and five hexadecimal digits, as the Windows object names them.
ole::Variant FileSystemObject::getTempName(const CallArgs&) {
    // The generator is static, so it is seeded once and later calls continue its sequence.
    static std::mt19937 random{std::random_device{}()};
    char name[16];
    // The mask keeps 20 bits, which fit five hexadecimal digits, and %05X pads small values: 42
    // gives "rad0002A.tmp". That is 12 characters and a terminator, within the 16 of the buffer.
    // Only a name is made; no file is created or looked for.
    std::snprintf(name, sizeof name, "rad%05X.tmp", static_cast<unsigned>(random() & 0xFFFFF));
    return ole::Variant(std::string(name));
}

}  // namespace host
