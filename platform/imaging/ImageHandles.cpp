/*
 * Registration, removal and lookup all go through one table, built on the first call and shared by
 * the whole process, with lookups returning a reference.
 */
#include "platform/imaging/ImageHandles.h"

#include "platform/ole/HandleTable.h"

namespace imaging {
namespace {

ole::HandleTable<GpBitmap>& images() {
    static ole::HandleTable<GpBitmap> table("Invalid image handle");
    return table;
}

}  // namespace

std::int32_t registerImage(GpBitmap& image) { return images().add(image); }
void unregisterImage(std::int32_t handle) noexcept { images().remove(handle); }
GpBitmap& imageFromHandle(std::int32_t handle) { return images().find(handle); }

}  // namespace imaging
