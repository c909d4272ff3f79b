// The Files or the SubFolders of a folder: Count, Item(Name) (the default
// member) and the enumerator that `Enumerator` and other collection walkers
// ask for (DISPID -4). The folder is read anew on every call, its entries in
// the order of their names.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "host/HostDispatch.h"

namespace host {

// The standard enumerator interface of collections.
PIX_DEFINE_IID(IID_IEnumVARIANT, 0x00020404, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

struct IEnumVARIANT : IUnknown {
    virtual HRESULT Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) = 0;
    virtual HRESULT Skip(ULONG celt) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumVARIANT** ppEnum) = 0;
};

class FolderItems final : public HostDispatch<FolderItems> {
public:
    enum class Kind { Files, Folders };
    FolderItems(std::string folder, Kind kind) : folder_(std::move(folder)), kind_(kind) {}
    static std::span<const HostMember<FolderItems>> members();

    ole::Variant getCount(const CallArgs&);
    ole::Variant getItem(const CallArgs&);
    ole::Variant newEnum(const CallArgs&);

private:
    ~FolderItems() override = default;
    std::vector<std::string> paths() const;

    std::string folder_;
    Kind kind_;
};

// A new File or Folder object for the path.
ole::Variant fileItem(const std::string& path);
ole::Variant folderItem(const std::string& path);

}  // namespace host
