// The imaging library's encoders, each under its standard MIME type, and the
// saving of an image through one of them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/imaging/GpBitmap.h"
#include "platform/imaging/GpStatus.h"
#include "platform/ole/Types.h"

namespace imaging {

struct ImageCodecInfo {
    CLSID clsid;
    std::u16string codecName;
    std::u16string formatDescription;
    std::u16string filenameExtension;
    std::u16string mimeType;
};

// GdipGetImageEncoders: BMP, JPEG, GIF, TIFF and PNG, in that order.
const std::vector<ImageCodecInfo>& imageEncoders();

// The quality parameter of the JPEG encoder.
inline constexpr GUID EncoderQuality = {0x1D5BE4B5, 0xFA4A, 0x452D, {0x9C, 0xDD, 0x5D, 0xB3, 0x51, 0x05, 0xE7, 0xEB}};
inline constexpr std::uint32_t EncoderParameterValueTypeLong = 4;

struct EncoderParameter {
    GUID guid;
    std::uint32_t type;
    std::vector<std::uint32_t> values;
};

// GdipSaveImageToStream's encoding: the whole file in `out`. An encoder the
// list does not have is FileNotFound as in the library; an empty image is
// InvalidParameter; a quality outside 0-100 is InvalidParameter. The JPEG
// encoder's own quality is 75.
Status encodeImage(const GpBitmap& image, const CLSID& encoder, std::span<const EncoderParameter> parameters,
                   std::vector<std::uint8_t>& out);

}  // namespace imaging
