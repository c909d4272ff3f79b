#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "TestSupport.h"
#include "platform/ole/Error.h"
#include "platform/shell/Dialogs.h"
#include "platform/shell/SafeFile.h"

namespace {

using pixtest::TempDir;

// Everything in the folder: a failed or finished write leaves no temporary.
int entries(const TempDir& dir) {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++n;
    return n;
}

std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(SafeFile, WritesAndReplaces) {
    TempDir dir;
    std::string target = dir / "out.bin";
    const std::uint8_t first[] = {1, 2, 3};
    const std::uint8_t second[] = {9, 8};
    shell::writeFileAtomically(target, first);
    shell::writeFileAtomically(target, second);
    EXPECT_EQ(slurp(target), std::string("\x09\x08", 2));
    EXPECT_EQ(entries(dir), 1);  // no temporary left behind
}

TEST(SafeFile, FailedWriterKeepsThePreviousFile) {
    TempDir dir;
    std::string target = dir / "photo.jpg";
    const std::uint8_t good[] = {'g', 'o', 'o', 'd'};
    shell::writeFileAtomically(target, good);
    EXPECT_THROW(shell::writeFileAtomically(target,
                                            [](std::FILE* f) {
                                                std::fputs("partial", f);
                                                throw ole::Error("JPEG error #1");
                                            }),
                 ole::Error);
    EXPECT_EQ(slurp(target), "good");
    EXPECT_EQ(entries(dir), 1);
}

TEST(SafeFile, UncreatableTargetsGiveTheSystemMessage) {
    TempDir dir;
    const std::uint8_t b[] = {1};
    for (std::string target : {(dir / "missing/x.bmp"), dir.path().string(), std::string()}) {
        try {
            shell::writeFileAtomically(target, b);
            FAIL() << target;
        } catch (const ole::Error& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot create file " + target);
        }
    }
}

TEST(SafeFile, ReadWholeFile) {
    TempDir dir;
    std::string target = dir / "a";
    const std::uint8_t b[] = {0, 255, 7};
    shell::writeFileAtomically(target, b);
    EXPECT_EQ(shell::readWholeFile(target), std::vector<std::uint8_t>({0, 255, 7}));
    try {
        shell::readWholeFile(dir / "nope");
        FAIL();
    } catch (const ole::Error& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file " + (dir / "nope"));
    }
    EXPECT_THROW(shell::readWholeFile(dir.path().string()), ole::Error);  // a folder is not a file
}

TEST(Dialogs, BoxesAreLoggedAndConfirmationsCancel) {
    shell::clearMessageLog();
    EXPECT_EQ(shell::messageBox("Bad strip", "TIFF"), shell::BoxResult::Ok);
    EXPECT_EQ(shell::messageBox("Overwrite?", "Capture", true), shell::BoxResult::Cancel);
    shell::beep();
    ASSERT_EQ(shell::messageLog().size(), 2u);
    EXPECT_EQ(shell::messageLog()[0].caption, "TIFF");
    EXPECT_EQ(shell::messageLog()[1].text, "Overwrite?");
    EXPECT_EQ(shell::beepCount(), 1);
}
