/*
 * Files each object under its wrapper's target and releases references singly or together.
 */
#include "host/ObjectTable.h"

namespace host {

DispatchRef& ObjectTable::add(ole::ComPtr<IDispatch> disp, std::string progId, const void* target) {
    DispatchRef& ref = refs_[target];
    // The object's first word is its method table's address; read it before disp is moved away.
    ref.typeKey = disp ? *reinterpret_cast<void* const*>(disp.get()) : nullptr;
    ref.disp = std::move(disp);
    ref.progId = std::move(progId);
    return ref;
}

void ObjectTable::remove(const void* target) noexcept { refs_.erase(target); }

void ObjectTable::releaseAll() noexcept {
    kept_.clear();
    for (auto& [key, ref] : refs_) ref.disp.reset();
}

}  // namespace host
