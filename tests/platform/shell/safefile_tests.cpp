#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/ole/Error.h"
#include "platform/shell/Dialogs.h"
#include "platform/shell/SafeFile.h"

namespace {

struct TempDir {
    std::string path;
    TempDir() {
        char pattern[] = "/tmp/pixmora-safefile-XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~TempDir() {
        std::string cmd = "rm -rf '" + path + "'";
        (void)std::system(cmd.c_str());
    }
    int entries() const {
        int n = 0;
        DIR* d = ::opendir(path.c_str());
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") ++n;
        ::closedir(d);
        return n;
    }
};

std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(SafeFile, WritesAndReplaces) {
    TempDir dir;
    std::string target = dir.path + "/out.bin";
    const std::uint8_t first[] = {1, 2, 3};
    const std::uint8_t second[] = {9, 8};
    shell::writeFileAtomically(target, first);
    shell::writeFileAtomically(target, second);
    EXPECT_EQ(slurp(target), std::string("\x09\x08", 2));
    EXPECT_EQ(dir.entries(), 1);  // no temporary left behind
}

TEST(SafeFile, FailedWriterKeepsThePreviousFile) {
    TempDir dir;
    std::string target = dir.path + "/photo.jpg";
    const std::uint8_t good[] = {'g', 'o', 'o', 'd'};
    shell::writeFileAtomically(target, good);
    EXPECT_THROW(shell::writeFileAtomically(target,
                                            [](std::FILE* f) {
                                                std::fputs("partial", f);
                                                throw ole::Error("JPEG error #1");
                                            }),
                 ole::Error);
    EXPECT_EQ(slurp(target), "good");
    EXPECT_EQ(dir.entries(), 1);
}

TEST(SafeFile, UncreatableTargetsGiveTheSystemMessage) {
    TempDir dir;
    const std::uint8_t b[] = {1};
    for (std::string target : {dir.path + "/missing/x.bmp", dir.path, std::string()}) {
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
    std::string target = dir.path + "/a";
    const std::uint8_t b[] = {0, 255, 7};
    shell::writeFileAtomically(target, b);
    EXPECT_EQ(shell::readWholeFile(target), std::vector<std::uint8_t>({0, 255, 7}));
    try {
        shell::readWholeFile(dir.path + "/nope");
        FAIL();
    } catch (const ole::Error& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file " + dir.path + "/nope");
    }
    EXPECT_THROW(shell::readWholeFile(dir.path), ole::Error);  // a folder is not a file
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
