// A thumbnail maker in C++, early bound: the Image object is created by its
// ProgID and then called through its IImage method table, held in the
// runtime's smart pointer.
//
//   c++ -std=c++20 thumbnail.cpp $(pkg-config --cflags --libs pixmora) -o thumbnail
//   ./thumbnail photo.jpg thumb.jpg 160
//
// Loads a JPEG, scales it so that its longer side is SIZE pixels (160 when not
// given) and saves it as a JPEG of quality 85. The library must be registered
// (pixmora register).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <Pixmora.h>
#include <platform/ole/Bstr.h>
#include <platform/ole/ComPtr.h>

namespace {

// What a failed member left in the thread's error info.
std::string failureText(HRESULT hr) {
    ole::ComPtr<IErrorInfo> info;
    ole::Bstr description, source;
    if (GetErrorInfo(0, info.put()) == S_OK && info) {
        info->GetDescription(description.out());
        info->GetSource(source.out());
    }
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    return (description.empty() ? std::string("error") : description.utf8()) + " (" +
           (source.empty() ? std::string() : source.utf8() + ", ") + code + ")";
}

bool check(HRESULT hr, const char* what) {
    if (SUCCEEDED(hr)) return true;
    std::fprintf(stderr, "thumbnail: %s failed: %s\n", what, failureText(hr).c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const std::int32_t size = argc > 3 ? std::atoi(argv[3]) : 160;
    if (argc < 3 || size <= 0) {
        std::fprintf(stderr, "usage: thumbnail INPUT.jpg OUTPUT.jpg [SIZE]\n");
        return 2;
    }
    CLSID clsid;
    ole::ComPtr<IImage> img;
    if (FAILED(CLSIDFromProgID(u"Pixmora.Image", &clsid)) ||
        FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IImage, img.putVoid()))) {
        std::fprintf(stderr, "thumbnail: cannot create Pixmora.Image; is the library registered?\n");
        return 1;
    }

    std::int32_t width = 0, height = 0;
    if (!check(img->LoadJpg(ole::Bstr(argv[1]).get(), VARIANT_FALSE), "LoadJpg") ||
        !check(img->get_Width(&width), "Width") || !check(img->get_Height(&height), "Height"))
        return 1;
    if (width <= 0 || height <= 0) return 1;

    // The longer side becomes SIZE; -1 keeps the proportions of the height.
    const std::int32_t newWidth = width >= height ? size : std::max<std::int32_t>(1, std::int64_t(width) * size / height);
    const std::int32_t newHeight = width >= height ? -1 : size;
    std::int32_t w = 0, h = 0;
    if (!check(img->Resize(newWidth, newHeight, 5, 10), "Resize") ||
        !check(img->SaveJpg(ole::Bstr(argv[2]).get(), 85), "SaveJpg") || !check(img->get_Width(&w), "Width") ||
        !check(img->get_Height(&h), "Height"))
        return 1;
    std::printf("%s %dx%d -> %s %dx%d\n", argv[1], width, height, argv[2], w, h);
    return 0;
}
