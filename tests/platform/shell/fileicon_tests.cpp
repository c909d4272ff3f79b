// File types from the shared MIME database, icon names for them, and the
// icons found in the installed theme.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "TestSupport.h"
#include "platform/shell/FileIcon.h"
#include "platform/shell/IconTheme.h"
#include "platform/shell/MimeDatabase.h"

namespace {

namespace fs = std::filesystem;

using pixtest::TempDir;

// A file of the given content in the folder; its path.
std::string fileIn(const TempDir& dir, const std::string& name, const std::string& content) {
    // The temporary stream closes at the end of this statement, so the content is on disk before
    // the path is returned.
    std::ofstream(dir.path() / name, std::ios::binary) << content;
    return dir / name;
}

// The length is spelled out here and below because the data contains zero bytes, and the string
// would otherwise end at the first one.
const std::string kJpegStart("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
const std::string kPngStart("\x89PNG\r\n\x1A\n\x00\x00\x00\x0DIHDR", 16);

TEST(MimeDatabase, TypeByNameThenContent) {
    TempDir dir;
    struct Case { const char* name; std::string content; const char* type; };
    // A name that matches a pattern wins over the content: PHOTO.JPG holds plain words and
    // libfoo.so.3 is just 64 equal bytes, yet both are typed by name. The names without an
    // extension match no pattern, which leaves the content to decide, and an empty file has a type
    // of its own.
    const Case cases[] = {
        {"photo.jpg", kJpegStart, "image/jpeg"},
        {"PHOTO.JPG", "whatever", "image/jpeg"},          // names match without regard to case...
        {"prog.C", "int x;", "text/x-c++src"},             // ...unless the pattern says otherwise
        {"prog.c", "int x;", "text/x-csrc"},
        {"libfoo.so.3", std::string(64, '\x01'), "application/x-sharedlib"},
        {"no-extension-1", kJpegStart, "image/jpeg"},      // content decides
        {"no-extension-2", kPngStart, "image/png"},
        {"no-extension-3", "%PDF-1.4\n%stuff", "application/pdf"},
        {"no-extension-4", "just some words\nand more\n", "text/plain"},
        {"no-extension-5", std::string("\x01\x02\x00\x7F\xFE", 5), "application/octet-stream"},
        {"no-extension-6", "", "application/x-zerosize"},
    };
    for (const auto& c : cases) EXPECT_EQ(shell::mimeTypeOf(fileIn(dir, c.name, c.content)), c.type) << c.name;
    EXPECT_EQ(shell::mimeTypeOf(dir.path().string()), "inode/directory");
    // The name alone would give image/jpeg, so the empty answer shows that the file has to exist.
    EXPECT_EQ(shell::mimeTypeOf(dir / "missing.jpg"), "");
}

TEST(MimeDatabase, IconNamesFromSpecificToGeneric) {
    // Lists names that must appear in this order; others may stand before, between or after them.
    struct Case { const char* type; std::vector<std::string> inOrder; };
    const Case cases[] = {
        {"image/jpeg", {"image-jpeg", "image-x-generic"}},
        {"text/x-csrc", {"text-x-csrc", "text-plain", "text-x-generic"}},  // a C source is plain text
        {"application/x-compressed-tar", {"application-x-compressed-tar", "package-x-generic"}},
        {"application/octet-stream", {"application-octet-stream", "application-x-generic"}},
    };
    for (const auto& c : cases) {
        auto names = shell::iconNamesFor(c.type);
        auto at = names.begin();
        for (const std::string& expected : c.inOrder) {
            // The search starts at the previous match, not at the beginning. A generic name placed
            // ahead of the specific one is therefore not found and counts as lacking.
            auto found = std::find(at, names.end(), expected);
            ASSERT_NE(found, names.end()) << c.type << " lacks " << expected;
            at = found;
        }
    }
}

TEST(FileIcon, SmallAndLargeIconsFromTheTheme) {
    TempDir dir;
    std::string photo = fileIn(dir, "a.jpg", kJpegStart);
    for (bool large : {false, true}) {
        auto icon = shell::loadFileIcon(photo, large);
        // Stops here if there is no icon, because the checks below dereference it.
        ASSERT_TRUE(icon) << large;
        const int size = large ? 32 : 16;
        EXPECT_EQ(icon->width, size);
        EXPECT_EQ(icon->height, size);
        // Four bytes for each pixel: 16 * 16 * 4 = 1024 for the small icon and 32 * 32 * 4 = 4096
        // for the large one.
        ASSERT_EQ(icon->rgba.size(), std::size_t(size) * size * 4);
        // The theme's own file for the type, decoded the same way.
        auto file = shell::findIconFile({"image-jpeg", "image-x-generic"}, size);
        ASSERT_TRUE(file);
        // The folder part such as 16x16 shows that the theme's file of the wanted size was picked,
        // not one of another size.
        EXPECT_NE(file->find(std::to_string(size) + "x" + std::to_string(size)), std::string::npos) << *file;
        auto direct = shell::decodePngIcon(*file);
        ASSERT_TRUE(direct);
        // Equal pixels mean that loadFileIcon got from the photo's path to the same picture as
        // this lookup by icon name.
        EXPECT_EQ(direct->rgba, icon->rgba);
        // An icon has transparent parts and opaque parts.
        int clear = 0, solid = 0;
        // Starts at 3 and steps by 4 to visit only the alpha bytes. Each comparison adds 0 or 1 to
        // its count.
        for (std::size_t i = 3; i < icon->rgba.size(); i += 4) {
            clear += icon->rgba[i] == 0;
            solid += icon->rgba[i] == 255;
        }
        EXPECT_GT(clear, 0);
        EXPECT_GT(solid, 0);
    }
    auto folder = shell::loadFileIcon(dir.path().string(), false);
    ASSERT_TRUE(folder);
    // A folder must not get the picture of a photo, which would happen if both fell back to one
    // common icon.
    EXPECT_NE(folder->rgba, shell::loadFileIcon(photo, false)->rgba);
}

TEST(FileIcon, NoIconForMissingFiles) {
    EXPECT_FALSE(shell::loadFileIcon("/nonexistent/file.txt", false));
    EXPECT_FALSE(shell::findIconFile({"no-such-icon-name-at-all"}, 16));
    EXPECT_FALSE(shell::decodePngIcon("/nonexistent/icon.png"));
}

}  // namespace
