/*
 * Maps bitmaps to integer handles and back through one table shared by the three functions.
 */
#include "platform/gdi/BitmapHandles.h"

#include "platform/ole/HandleTable.h"

namespace gdi {
namespace {

ole::HandleTable<TBitmap>& bitmaps() {
    // Built at the first call, so it exists before a handle is added.
    static ole::HandleTable<TBitmap> table("Invalid bitmap handle");
    return table;
}

}  // namespace

std::int32_t registerBitmap(TBitmap& bitmap) { return bitmaps().add(bitmap); }
void unregisterBitmap(std::int32_t handle) noexcept { bitmaps().remove(handle); }
TBitmap& bitmapFromHandle(std::int32_t handle) { return bitmaps().find(handle); }

}  // namespace gdi
