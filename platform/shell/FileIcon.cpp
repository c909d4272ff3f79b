/*
 * Finds the icon for a file and returns it as square RGBA pixels, 16 or 32 to a side. loadFileIcon
 * gets the MIME type, turns it into icon names, has the theme search pick a PNG, decodes that and
 * rescales it if its size differs. A step that fails ends the chain with nullopt.
 */
#include "platform/shell/FileIcon.h"

#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/shell/IconTheme.h"
#include "platform/shell/MimeDatabase.h"

namespace shell {

namespace {

constexpr int kSmallIcon = 16, kLargeIcon = 32;
constexpr png_uint_32 kLargestIconFile = 1024;  // theme icons go up to 512

// Area-weighted resampling on colours multiplied by alpha, so transparent
// pixels do not darken the edges they are averaged into.
FileIcon scaled(const FileIcon& src, int size) {
    FileIcon out;
    out.width = out.height = size;
    out.rgba.assign(static_cast<std::size_t>(size) * size * 4, 0);
    const double sx = double(src.width) / size, sy = double(src.height) / size;
    for (int y = 0; y < size; ++y) {
        const double y0 = y * sy, y1 = (y + 1) * sy;
        for (int x = 0; x < size; ++x) {
            const double x0 = x * sx, x1 = (x + 1) * sx;
            double acc[4] = {0, 0, 0, 0}, area = 0;
            // Each source pixel counts by the area it shares with the output pixel. From 24 to 16
            // pixels sx is 1.5, so output column 0 takes all of source column 0 and half of column
            // 1.
            for (int j = static_cast<int>(y0); j < std::min<int>(static_cast<int>(std::ceil(y1)), src.height); ++j) {
                double wy = std::min<double>(j + 1, y1) - std::max<double>(j, y0);
                for (int i = static_cast<int>(x0); i < std::min<int>(static_cast<int>(std::ceil(x1)), src.width); ++i) {
                    double w = wy * (std::min<double>(i + 1, x1) - std::max<double>(i, x0));
                    const std::uint8_t* p = &src.rgba[(static_cast<std::size_t>(j) * src.width + i) * 4];
                    double a = p[3] / 255.0;
                    for (int c = 0; c < 3; ++c) acc[c] += w * p[c] * a;
                    acc[3] += w * p[3];
                    area += w;
                }
            }
            std::uint8_t* d = &out.rgba[(static_cast<std::size_t>(y) * size + x) * 4];
            // A fully transparent pixel keeps the zeros from assign, and the division by alpha
            // below is avoided.
            if (area <= 0 || acc[3] <= 0) continue;
            // One opaque red pixel among three transparent ones gives alpha 63.75 and red 255 / 4
            // / 0.25 = 255: the colour stays full and only the opacity drops.
            double alpha = acc[3] / area;
            for (int c = 0; c < 3; ++c)
                d[c] = static_cast<std::uint8_t>(std::clamp(std::lround(acc[c] / area / (alpha / 255.0)), 0L, 255L));
            d[3] = static_cast<std::uint8_t>(std::clamp(std::lround(alpha), 0L, 255L));
        }
    }
    return out;
}

}  // namespace

std::optional<FileIcon> decodePngIcon(const std::string& file) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return std::nullopt;
    // The size is known from the header, so it is checked before the buffer is allocated from it.
    // libpng still holds its read state here and must be told to free it.
    if (image.width == 0 || image.height == 0 || image.width > kLargestIconFile || image.height > kLargestIconFile) {
        png_image_free(&image);
        return std::nullopt;
    }
    image.format = PNG_FORMAT_RGBA;
    FileIcon icon;
    icon.width = static_cast<int>(image.width);
    icon.height = static_cast<int>(image.height);
    icon.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, icon.rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return icon;
}

std::optional<FileIcon> loadFileIcon(const std::string& path, bool large) {
    const std::string type = mimeTypeOf(path);
    if (type.empty()) return std::nullopt;  // no such file
    const int size = large ? kLargeIcon : kSmallIcon;
    auto file = findIconFile(iconNamesFor(type), size);
    if (!file) return std::nullopt;
    auto icon = decodePngIcon(*file);
    if (!icon) return std::nullopt;
    if (icon->width != size || icon->height != size) return scaled(*icon, size);
    return icon;
}

}  // namespace shell
