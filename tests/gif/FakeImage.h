// An Image of the test's own whose __Bitmap getter fails or hands out a
// number that names no raster: what a receiver of an IImage must survive.
#pragma once

#include "PixmoraImpl.h"
#include "platform/ole/ComPtr.h"
#include "server/AutoObject.h"

namespace giftest {

class FakeImage final : public server::AutoObject<FakeImage, IImageImpl<FakeImage>> {
public:
    enum class Mode { Throws, MadeUpHandle, FailsSilently };

    // A new fake held by the returned pointer.
    static ole::ComPtr<IImage> make(Mode mode, std::string message = {}, HRESULT code = E_UNEXPECTED) {
        ole::ComPtr<IUnknown> unk = server::makeObject<FakeImage>({.counted = false});
        ole::ComPtr<IImage> image = unk.as<IImage>();
        auto* self = static_cast<FakeImage*>(image.get());
        self->mode_ = mode;
        self->message_ = std::move(message);
        self->code_ = code;
        return image;
    }

    // Through the guard, as a real Image reports its errors.
    std::int32_t getInternalBitmap() {
        if (mode_ == Mode::Throws) throw ole::Error(message_, code_);
        return 0x7654321;
    }
    // A getter that fails without leaving any error info behind.
    HRESULT get___Bitmap(std::int32_t* value) override {
        if (mode_ == Mode::FailsSilently) return E_FAIL;
        return IImageImpl<FakeImage>::get___Bitmap(value);
    }

private:
    Mode mode_ = Mode::Throws;
    std::string message_;
    HRESULT code_ = E_UNEXPECTED;
};

}  // namespace giftest
