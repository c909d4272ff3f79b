/*
 * Checks that an atomic write either replaces the whole target or leaves it as it was and throws
 * ole::Error. Symbolic links are followed, so the file behind them receives the bytes, while
 * targets such as pipes are refused and kept. Several tests count the folder's entries at the end,
 * which exposes a forgotten temporary file. The last tests cover reading a whole file and the
 * message boxes, which are logged so that their text can be checked.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "platform/ole/Error.h"
#include "platform/shell/Dialogs.h"
#include "platform/shell/SafeFile.h"

namespace {

using pixtest::TempDir;

// Everything in the folder: a failed or finished write leaves no temporary.
int entries(const TempDir& dir) {
    int n = 0;
    // The iterator skips the . and .. entries and does not go into subfolders, so a subfolder
    // counts as one.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++n;
    return n;
}

std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    // These iterators take the raw bytes, white space included. A file that cannot be opened gives
    // an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(SafeFile, WritesAndReplaces) {
    TempDir dir;
    std::string target = dir / "out.bin";
    const std::uint8_t first[] = {1, 2, 3};
    const std::uint8_t second[] = {9, 8};
    shell::writeFileAtomically(target, first);
    // The second content is shorter on purpose: writing over the old bytes in place would leave
    // the 3 at the end.
    shell::writeFileAtomically(target, second);
    EXPECT_EQ(slurp(target), std::string("\x09\x08", 2));
    EXPECT_EQ(entries(dir), 1);  // no temporary left behind
}

TEST(SafeFile, FailedWriterKeepsThePreviousFile) {
    TempDir dir;
    std::string target = dir / "photo.jpg";
    const std::uint8_t good[] = {'g', 'o', 'o', 'd'};
    shell::writeFileAtomically(target, good);
    // This form hands the open file to a callback. What the callback wrote before throwing must
    // not reach the target, and its exception must come out to the caller.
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
    // A missing parent folder, a folder in place of a file, and an empty path. In the last case
    // the message ends right after its fixed text.
    for (std::string target : {(dir / "missing/x.bmp"), dir.path().string(), std::string()}) {
        try {
            shell::writeFileAtomically(target, b);
            FAIL() << target;
        } catch (const ole::Error& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot create file " + target);
        }
    }
}

TEST(SafeFile, SymlinksAreFollowedAndTheLinkStays) {
    TempDir dir;
    const std::uint8_t b[] = {'n', 'e', 'w'};
    const std::string real = (dir / "real.bmp"), sub = (dir / "sub");
    ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
    std::ofstream(real) << "old";
    // {link, where it points, the file that must receive the bytes}
    const struct {
        // A relative destination counts from the folder that holds the link, not from the working
        // directory: sub/up.bmp leads through ../real.bmp to real.bmp.
        std::string link, to, receives;
    } cases[] = {
        {(dir / "abs.bmp"), real, real},
        {(dir / "rel.bmp"), "real.bmp", real},
        {sub + "/up.bmp", "../real.bmp", real},
        {(dir / "chain.bmp"), "abs.bmp", real},
        {(dir / "dangling.bmp"), "sub/new.bmp", sub + "/new.bmp"},
    };
    for (const auto& c : cases) {
        // The order of the cases matters, since chain.bmp points to abs.bmp, which the first round
        // creates.
        ASSERT_EQ(::symlink(c.to.c_str(), c.link.c_str()), 0) << c.link;
        // Puts the old content back, so that each round has to prove its own write.
        std::ofstream(real) << "old";
        shell::writeFileAtomically(c.link, b);
        struct stat st;
        // lstat looks at the link itself; stat would follow it and could never report a link.
        ASSERT_EQ(::lstat(c.link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << c.link;
        EXPECT_EQ(slurp(c.receives), "new") << c.link;
    }
    // A loop of links is no file at all.
    const std::string a = (dir / "loop-a"), z = (dir / "loop-b");
    // A link may be made before its destination exists, which is how the two can point at each
    // other.
    ASSERT_EQ(::symlink(z.c_str(), a.c_str()), 0);
    ASSERT_EQ(::symlink(a.c_str(), z.c_str()), 0);
    EXPECT_THROW(shell::writeFileAtomically(a, b), ole::Error);
    // The eight are real.bmp, sub, four links and the two loop links. up.bmp and new.bmp lie
    // inside sub and are not counted.
    EXPECT_EQ(entries(dir), 8);  // no temporary left behind
}

TEST(SafeFile, TargetsThatAreNoRegularFileAreRefusedAndKept) {
    TempDir dir;
    const std::uint8_t b[] = {1, 2};
    // Each path is paired with the file type it must still have after the refused write.
    std::vector<std::pair<std::string, mode_t>> targets;
    const std::string fifo = (dir / "fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    targets.push_back({fifo, S_IFIFO});
    const std::string linkToFifo = (dir / "to-fifo");
    ASSERT_EQ(::symlink(fifo.c_str(), linkToFifo.c_str()), 0);
    targets.push_back({linkToFifo, S_IFLNK});
    const std::string device = (dir / "null");
    // Making a device node takes root rights, so this target joins the list only where the call
    // succeeds. Otherwise the test runs with two targets.
    if (::geteuid() == 0 && ::mknod(device.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0)
        targets.push_back({device, S_IFCHR});
    for (const auto& [target, type] : targets) {
        try {
            shell::writeFileAtomically(target, b);
            ADD_FAILURE() << target;
        } catch (const ole::Error& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot create file " + target);
        }
        struct stat st;
        ASSERT_EQ(::lstat(target.c_str(), &st), 0);
        // The mask drops the permission bits and leaves the file type.
        EXPECT_EQ(st.st_mode & S_IFMT, type) << target;
    }
    EXPECT_EQ(entries(dir), int(targets.size()));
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
    // On Linux a folder can be opened for reading and fails only when it is read, so a successful
    // open proves too little.
    EXPECT_THROW(shell::readWholeFile(dir.path().string()), ole::Error);  // a folder is not a file
}

TEST(Dialogs, BoxesAreLoggedAndConfirmationsCancel) {
    // The log is shared by the whole process, so it is emptied before entries are counted.
    shell::clearMessageLog();
    EXPECT_EQ(shell::messageBox("Bad strip", "TIFF"), shell::BoxResult::Ok);
    // The third argument asks for a confirmation, and with nobody to answer the result is Cancel.
    EXPECT_EQ(shell::messageBox("Overwrite?", "Capture", true), shell::BoxResult::Cancel);
    shell::beep();
    // Two boxes make two entries; the beep is not logged as one.
    ASSERT_EQ(shell::messageLog().size(), 2u);
    EXPECT_EQ(shell::messageLog()[0].caption, "TIFF");
    EXPECT_EQ(shell::messageLog()[1].text, "Overwrite?");
    EXPECT_EQ(shell::beepCount(), 1);
}
