/*
 * Asks an Image object for its bitmap handle and resolves that to the raster, turning a failed
 * call into an exception. The error record is cleared before the call and read after it, so its
 * text belongs to that call.
 */
#include "gdiplus/ImageRaster.h"

#include <cstdio>

#include "platform/gdi/BitmapHandles.h"
#include "platform/ole/Api.h"
#include "platform/ole/Bstr.h"
#include "platform/ole/ComPtr.h"
#include "platform/ole/Error.h"

namespace gdiplus {

std::string failureText(HRESULT hr) {
    ole::ComPtr<IErrorInfo> info;
    // GetErrorInfo also removes the record, so asking twice about one failure yields only the
    // status text.
    if (GetErrorInfo(0, info.put()) == S_OK && info) {
        ole::Bstr description;
        info->GetDescription(description.out());
        std::string text = description.utf8();
        if (!text.empty()) return text;
    }
    char text[48];
    std::snprintf(text, sizeof text, "Error %08X", static_cast<unsigned>(hr));
    return text;
}

gdi::TBitmap& imageRaster(IImage* image) {
    if (!image) throw ole::Error("No Image object given");
    SetErrorInfo(0, nullptr);  // a stale record is never taken for the getter's
    std::int32_t handle = 0;
    const HRESULT hr = image->get___Bitmap(&handle);
    if (FAILED(hr)) throw ole::Error(failureText(hr), hr);
    return gdi::bitmapFromHandle(handle);
}

}  // namespace gdiplus
