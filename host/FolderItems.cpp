/*
 * Serves the files or the subfolders of one folder to scripts, by name, by count or by walking.
 * The count and the walk both start from paths(), which lists the folder and keeps the entries of
 * the wanted kind, while a lookup by name tests that one path directly. A walk holds its list as a
 * shared constant snapshot, so a clone copies no paths and keeps its own position.
 */
#include "host/FolderItems.h"

#include <atomic>
#include <memory>
#include <vector>

#include "host/FileObject.h"
#include "host/FolderObject.h"
#include "host/ScriptPaths.h"
#include "platform/ole/RefCounted.h"

namespace host {

namespace {

using M = HostMember<FolderItems>;
constexpr std::uint16_t GET = DISPATCH_PROPERTYGET;

const M kMembers[] = {
    {u"Item", DISPID_VALUE, GET, 1, 1, &FolderItems::getItem},
    {u"Count", 1, GET, 0, 0, &FolderItems::getCount},
    {u"_NewEnum", kDispidNewEnum, GET, 0, 0, &FolderItems::newEnum},
};

// The entries as they were when the walk began, each made into its object as
// the walker reaches it.
class ItemEnum final : public ole::RefCounted<IEnumVARIANT, IID_IEnumVARIANT> {
public:
    ItemEnum(std::shared_ptr<const std::vector<std::string>> paths, FolderItems::Kind kind, std::size_t at = 0)
        : paths_(std::move(paths)), kind_(kind), at_(at) {}
    HRESULT Next(ULONG count, VARIANT* out, ULONG* fetched) override {
        // A null array is acceptable only when nothing is asked for.
        if (!out && count) return E_POINTER;
        ULONG done = 0;
        try {
            for (; done < count && at_ < paths_->size(); ++done, ++at_) {
                const std::string& path = (*paths_)[at_];
                (kind_ == FolderItems::Kind::Files ? fileItem(path) : folderItem(path)).detach(&out[done]);
            }
        } catch (...) {
            // The caller gets nothing from a failed call, so the objects already stored must be
            // released here or they would leak.
            for (ULONG i = 0; i < done; ++i) VariantClear(&out[i]);
            if (fetched) *fetched = 0;
            return E_OUTOFMEMORY;
        }
        if (fetched) *fetched = done;
        // S_FALSE tells the walker the list ran out: with 2 entries left and 5 asked for, 2 are
        // delivered and fetched is 2.
        return done == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override {
        // at_ never passes the size, so this unsigned subtraction cannot wrap; skipping 5 with 2
        // left stops at the end and returns S_FALSE.
        const std::size_t left = paths_->size() - at_;
        at_ += std::min<std::size_t>(count, left);
        return count <= left ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        at_ = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumVARIANT** out) override {
        if (!out) return E_POINTER;
        *out = new (std::nothrow) ItemEnum(paths_, kind_, at_);
        return *out ? S_OK : E_OUTOFMEMORY;
    }

private:
    ~ItemEnum() = default;
    std::shared_ptr<const std::vector<std::string>> paths_;
    FolderItems::Kind kind_;
    std::size_t at_;
};

}  // namespace

ole::Variant fileItem(const std::string& path) {
    auto object = makeHostObject<FileObject>(path);
    return ole::Variant(object.get());
}

ole::Variant folderItem(const std::string& path) {
    auto object = makeHostObject<FolderObject>(path);
    return ole::Variant(object.get());
}

std::span<const HostMember<FolderItems>> FolderItems::members() { return kMembers; }

std::vector<std::string> FolderItems::paths() const {
    std::vector<std::string> out;
    for (const std::string& name : folderEntries(folder_)) {
        const std::string path = pathJoin(folder_, name);
        // An entry that is neither a regular file nor a folder, such as a socket, appears in
        // neither collection.
        if (kind_ == Kind::Files ? isRegularFile(path) : isFolder(path)) out.push_back(path);
    }
    return out;
}

ole::Variant FolderItems::getCount(const CallArgs&) { return ole::Variant(static_cast<std::int32_t>(paths().size())); }

ole::Variant FolderItems::getItem(const CallArgs& args) {
    const std::string name = args.text(0);
    const std::string path = pathJoin(folder_, name);
    // Only a direct entry can be an item, so "a/b" is refused even where such a path exists. The
    // error follows the kind of collection.
    if (name.empty() || name.find('/') != std::string::npos)
        throw RuntimeFailure(kind_ == Kind::Files ? RuntimeError::FileNotFound : RuntimeError::PathNotFound);
    if (kind_ == Kind::Files) {
        if (!isRegularFile(path)) throw RuntimeFailure(RuntimeError::FileNotFound);
        return fileItem(path);
    }
    if (!isFolder(path)) throw RuntimeFailure(RuntimeError::PathNotFound);
    return folderItem(path);
}

ole::Variant FolderItems::newEnum(const CallArgs&) {
    auto list = std::make_shared<const std::vector<std::string>>(paths());
    auto* walker = new ItemEnum(std::move(list), kind_);
    ole::Variant v(static_cast<IUnknown*>(walker));  // adds its own reference
    // Gives up the reference that came with new, leaving the variant as the only owner.
    walker->Release();
    return v;
}

}  // namespace host
