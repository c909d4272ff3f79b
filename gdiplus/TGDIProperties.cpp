// The GDI object's property items: listed by name in the property cache,
// read as text, changed, and copied between images and into JPEG files.
//
// Decided where the object's first form left it open:
// - The cache is emptied whenever the held image is replaced (every creating
//   and geometry member) or items are copied into it (CopyExifFrom), so the
//   next ReadProperties describes the image again.
// - SetProperty on an empty cache builds it first: the changed entry joins the
//   full list instead of becoming the only key ReadProperties reports.
// - A rational whose denominator is 0 reads as "0".
// - Scientific "%g" text uses the C library's exponent form ("1e-06").
// - CopyExifTo's ChangeSizeInfo rewrites the pixel-dimension items the file
//   gets (ExifPixXDim and ExifPixYDim, ImageWidth and ImageHeight where
//   present) to the held image's size.
// - CopyExifTo writes through the shared atomic save: the file is replaced
//   only by a complete new one, and no ".tmp" file is left behind. Items
//   that no JPEG can hold fail it with the generic error (-1), as a save
//   the library refuses, and the file stays as it was.
#include <charconv>
#include <cmath>
#include <cstring>

#include "gdiplus/PropertyTags.h"
#include "gdiplus/TGDI.h"
#include "platform/imaging/ImageDecoders.h"
#include "platform/imaging/PropertyItems.h"
#include "platform/ole/Api.h"
#include "platform/ole/Bstr.h"
#include "platform/ole/Error.h"
#include "platform/shell/SafeFile.h"

namespace {

using imaging::GpBitmap;
using imaging::PropertyItem;

constexpr std::uint32_t kSoftwareUsed = 0x0131;
constexpr std::uint32_t kImageWidth = 0x0100;
constexpr std::uint32_t kImageHeight = 0x0101;
constexpr std::uint32_t kExifPixXDim = 0xA002;
constexpr std::uint32_t kExifPixYDim = 0xA003;

std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

bool sameKey(const std::string& a, const std::string& b) { return lowerAscii(a) == lowerAscii(b); }

std::uint32_t le32(const std::vector<std::uint8_t>& v, std::size_t at = 0) {
    return std::uint32_t(v[at]) | std::uint32_t(v[at + 1]) << 8 | std::uint32_t(v[at + 2]) << 16 |
           std::uint32_t(v[at + 3]) << 24;
}

std::vector<std::uint8_t> le32Bytes(std::uint32_t v) {
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}

// "%g": up to 15 significant digits, trailing zeros dropped, fixed notation
// from 0.00001 up to 15 integer digits, the C library's exponent form beyond.
std::string formatG(long double value) {
    char buf[96];
    auto done = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    std::string text(buf, done.ptr);
    // The C form turns scientific below 0.0001; the object's below 0.00001.
    if (const auto e = text.find("e-05"); e != std::string::npos) {
        done = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 19);
        text.assign(buf, done.ptr);
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    return text;
}

// The value text of an item, from its first value; empty when the type is
// not listed or the value is too short to hold one.
std::string valueText(const PropertyItem& item) {
    const std::vector<std::uint8_t>& v = item.value;
    switch (item.type) {
        case imaging::PropertyTagTypeASCII: {
            const auto end = std::find(v.begin(), v.end(), std::uint8_t(0));
            return std::string(v.begin(), end);
        }
        case imaging::PropertyTagTypeShort:
            return v.size() >= 2 ? std::to_string(unsigned(v[0] | v[1] << 8)) : std::string();
        case imaging::PropertyTagTypeLong:
            return v.size() >= 4 ? std::to_string(std::int32_t(le32(v))) : std::string();
        case imaging::PropertyTagTypeRational: {
            if (v.size() < 8) return {};
            const std::uint32_t n = le32(v), d = le32(v, 4);
            return d == 0 ? "0" : formatG(static_cast<long double>(n) / static_cast<long double>(d));
        }
        case imaging::PropertyTagTypeSRational: {
            if (v.size() < 8) return {};
            const auto n = std::int32_t(le32(v)), d = std::int32_t(le32(v, 4));
            return d == 0 ? "0" : formatG(static_cast<long double>(n) / static_cast<long double>(d));
        }
        default: return {};
    }
}

std::int32_t toLong(const VARIANT& value) { return ole::Variant(value).changedTo(VT_I4).get()->lVal; }

// The item's value made from the client's Value, in the item's own type.
PropertyItem changed(const PropertyItem& item, const VARIANT& value) {
    PropertyItem out = item;
    switch (item.type) {
        case imaging::PropertyTagTypeASCII: {
            const std::string text = ole::variantToString(value);
            out.value.assign(text.begin(), text.end());
            out.value.push_back(0);
            break;
        }
        case imaging::PropertyTagTypeShort: {
            const auto v = std::uint32_t(toLong(value));
            out.value = {std::uint8_t(v), std::uint8_t(v >> 8)};
            break;
        }
        case imaging::PropertyTagTypeLong: out.value = le32Bytes(std::uint32_t(toLong(value))); break;
        case imaging::PropertyTagTypeRational:
        case imaging::PropertyTagTypeSRational: {
            out.value = le32Bytes(std::uint32_t(toLong(value)));
            const auto one = le32Bytes(1);
            out.value.insert(out.value.end(), one.begin(), one.end());
            break;
        }
        default: break;  // written back as it was
    }
    return out;
}

void copyPropertyItems(const GpBitmap& from, GpBitmap& to, const std::string& software) {
    for (const PropertyItem& item : from.propertyItems()) to.setPropertyItem(item);
    if (!software.empty()) {
        PropertyItem tag{kSoftwareUsed, imaging::PropertyTagTypeASCII, {software.begin(), software.end()}};
        tag.value.push_back(0);
        to.setPropertyItem(std::move(tag));
    }
}

// A pixel count into the item, SHORT while it fits, LONG beyond.
void setDimension(GpBitmap& image, std::uint32_t id, int pixels) {
    const auto& items = image.propertyItems();
    const auto it = std::find_if(items.begin(), items.end(), [id](const PropertyItem& i) { return i.id == id; });
    if (it == items.end()) return;
    const auto n = std::uint32_t(pixels);
    if (it->type == imaging::PropertyTagTypeShort && n <= 0xFFFF)
        image.setPropertyItem({id, imaging::PropertyTagTypeShort, {std::uint8_t(n), std::uint8_t(n >> 8)}});
    else
        image.setPropertyItem({id, imaging::PropertyTagTypeLong, le32Bytes(n)});
}

const CLSID* jpegEncoder() {
    for (const auto& codec : imaging::imageEncoders())
        if (codec.mimeType == u"image/jpeg") return &codec.clsid;
    return nullptr;
}

}  // namespace

void TGDI::carryPropertyItems(const GpBitmap& from, GpBitmap& to) { copyPropertyItems(from, to, {}); }

void TGDI::carryPropertyItems(const GpBitmap& from, GpBitmap& to, const std::string& software) {
    copyPropertyItems(from, to, software);
}

void TGDI::setCached(const std::string& key, const std::string& value) {
    const auto at = std::find_if(properties_.begin(), properties_.end(),
                                 [&](const auto& entry) { return sameKey(entry.first, key); });
    if (value.empty()) {
        if (at != properties_.end()) properties_.erase(at);
    } else if (at != properties_.end()) {
        *at = {key, value};
    } else {
        properties_.emplace_back(key, value);
    }
}

void TGDI::buildPropertyCache() {
    properties_.clear();
    for (const PropertyItem& item : held().propertyItems()) {
        const std::string_view key = gdiplus::propertyTagKey(item.id);
        if (key.empty() || item.type == imaging::PropertyTagTypeUndefined) continue;
        setCached(std::string(key), valueText(item));
    }
}

std::string TGDI::getProperty(const std::string& PropertyName) {
    for (const auto& [key, value] : properties_)
        if (sameKey(key, PropertyName)) return value;
    return {};
}

ole::Variant TGDI::readProperties() {
    if (properties_.empty()) buildPropertyCache();
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, ULONG(properties_.size()));
    if (!array) throw std::bad_alloc();
    ole::Variant result(array);
    for (std::size_t i = 0; i < properties_.size(); ++i) {
        ole::Variant key(properties_[i].first);
        auto index = std::int32_t(i);
        if (FAILED(SafeArrayPutElement(array, &index, key.get()))) throw std::bad_alloc();
    }
    return result;
}

std::int32_t TGDI::setProperty(const std::string& Name, const VARIANT& Value) {
    GpBitmap& image = held();
    const std::string wanted = lowerAscii(Name);
    const std::vector<PropertyItem> items = image.propertyItems();
    for (const PropertyItem& item : items) {
        if (lowerAscii(std::string(gdiplus::propertyTagKey(item.id))) != wanted) continue;
        const PropertyItem next = changed(item, Value);
        const std::string text = ole::variantToString(Value);
        image.setPropertyItem(next);
        if (properties_.empty()) buildPropertyCache();
        setCached(Name, text);
    }
    return 0;
}

std::int32_t TGDI::copyExifFrom(const std::string& FileName) {
    GpBitmap& image = held();
    GpBitmap source;
    if (imaging::decodeImageFile(FileName, source) != imaging::Ok) return 0;
    copyPropertyItems(source, image, {});
    properties_.clear();
    return 0;
}

std::int32_t TGDI::copyExifTo(const std::string& FileName, bool ChangeSizeInfo) {
    const GpBitmap& image = held();
    GpBitmap file;
    imaging::decodeImageFile(FileName, file);  // a file that cannot be read fails the save below
    copyPropertyItems(image, file, {});
    if (ChangeSizeInfo) {
        for (std::uint32_t id : {kExifPixXDim, kImageWidth}) setDimension(file, id, image.width());
        for (std::uint32_t id : {kExifPixYDim, kImageHeight}) setDimension(file, id, image.height());
    }
    const CLSID* encoder = jpegEncoder();
    if (!encoder) return -imaging::FileNotFound;
    std::vector<std::uint8_t> bytes;
    if (const imaging::Status status = imaging::encodeImage(file, *encoder, {}, bytes); status != imaging::Ok)
        return -std::int32_t(status);
    // Items too large for a JPEG's EXIF segment would be left out whole, the
    // file's own with them: the file is not replaced by one without any.
    if (!imaging::jpegCanHold(file.propertyItems())) return -imaging::GenericError;
    try {
        shell::writeFileAtomically(FileName, bytes);
    } catch (const ole::Error&) {
        return -imaging::Win32Error;
    }
    return 0;
}
