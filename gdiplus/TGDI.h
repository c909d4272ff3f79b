// The GDI object: one image of the imaging library (platform/imaging), made
// from files, streams, Image objects, file icons and EPS previews, saved
// through the encoder of a MIME type, drawn onto Image objects and other GDI
// objects.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "PixmoraImpl.h"
#include "platform/imaging/GpBitmap.h"
#include "platform/imaging/ImageEncoders.h"
#include "platform/imaging/ImageLock.h"
#include "server/AutoObject.h"

class TGDI final : public server::AutoObject<TGDI, IGDIImpl<TGDI>> {
public:
    TGDI();
    ~TGDI();

    // Creating members: a picture the library refuses leaves the empty image.
    void createFromFile(const std::string& FileName);
    void createFromStream(IUnknown* Stream);
    void createFromImage(IImage* Image);
    void createFromFileIcon(const std::string& FileName, bool Large);
    std::int32_t createFromEPSFile(const std::string& FileName);
    void create(std::int32_t Width, std::int32_t Height);
    void clear(std::int32_t Color);

    std::int32_t getWidth();
    std::int32_t getHeight();
    std::int32_t getInternalGPBitmap();
    void setInternalGPBitmap(std::int32_t value);

    std::int32_t draw(IImage* Image, std::int32_t X, std::int32_t Y, std::int32_t w, std::int32_t h);
    std::int32_t drawGDI(IGDI* GDI, std::int32_t X, std::int32_t Y, std::int32_t w, std::int32_t h);

    void saveJpgToFile(const std::string& FileName, std::int32_t Quality);
    std::int32_t saveJpgToStream(IUnknown* Stream, std::int32_t Quality);
    void saveToFile(const std::string& FileName, const std::string& ContentType);
    std::int32_t saveToStream(IUnknown* Stream, const std::string& ContentType);

    // Locked pixels and adjustments: gdiplus/TGDIPixels.cpp.
    std::int32_t lockBits(std::int32_t X, std::int32_t Y, std::int32_t w, std::int32_t h);
    std::int32_t unlockBits();
    void grayscale();
    void brightness(std::int32_t Value);
    void contrast(std::int32_t Amount);
    void saturation(std::int32_t Amount);
    void darkness(std::int32_t Amount);
    void lightness(std::int32_t Amount);
    void invert();
    void solorize(std::int32_t Amount);
    void posterize(std::int32_t Amount);
    void mosaic(std::int32_t Size);
    void emboss();
    void sepia();

    // Geometry: gdiplus/TGDIGeometry.cpp.
    ole::ComPtr<IGDI> resize(std::int32_t NewWidth, std::int32_t NewHeight, bool CopyExif, bool CreateNew,
                             std::int32_t InterpolationMode);
    ole::ComPtr<IGDI> getThumbnailImage(std::int32_t Width, std::int32_t Height, bool CreateNew);
    ole::ComPtr<IGDI> resizeGS(std::int32_t NewWidth, std::int32_t NewHeight, const std::string& Software, bool CreateNew,
                               std::uint32_t FillColor);
    void crop(std::int32_t X, std::int32_t Y, std::int32_t w, std::int32_t h);
    void rotateFlip(signed char RotateType);

    // Property items: gdiplus/TGDIProperties.cpp.

    // Pen and text: gdiplus/TGDIDrawing.cpp.

    // The transfer form: gdiplus/TGDITransferForm.cpp.

private:
    // Releases the held image and takes `picture` in its place.
    void hold(imaging::GpBitmap picture);
    // The held image; fails when no creating member has run yet.
    imaging::GpBitmap& held();
    // The file form through the encoder of `mime`; empty when nothing is to be saved.
    std::vector<std::uint8_t> encoded(const std::string& mime, std::span<const imaging::EncoderParameter> parameters);
    std::int32_t saveToStreamOf(IUnknown* stream, const std::string& mime,
                                std::span<const imaging::EncoderParameter> parameters);

    // Copies the property items of `from` onto `to` (the geometry members'
    // CopyExif step); gdiplus/TGDIProperties.cpp.
    void carryPropertyItems(const imaging::GpBitmap& from, imaging::GpBitmap& to);

    std::unique_ptr<imaging::GpBitmap> image_;
    std::int32_t handle_ = 0;  // the held image's __GPBitmap handle

    // State of the locked pixels (TGDIPixels.cpp).
    imaging::BitmapData locked_;  // width 0 while nothing is locked
    // Forgets the locked region: its buffer went with the image it came from.
    void forgetLock() noexcept;

    // State of the geometry members (TGDIGeometry.cpp).

    // State of the property items (TGDIProperties.cpp).

    // State of the pen and font (TGDIDrawing.cpp).
};
