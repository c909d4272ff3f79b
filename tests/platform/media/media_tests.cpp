// The capture platform's own parts: the test device setting, the formats a
// test camera takes, the capture file's reservation and deletion.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "TestSupport.h"
#include "platform/media/CaptureFile.h"
#include "platform/media/CaptureFilter.h"
#include "platform/media/TestDevices.h"

namespace fs = std::filesystem;
using media::DeviceKind;

TEST(TestDeviceSetting, EntriesParseInOrderAndBadOnesAreSkipped) {
    struct Case {
        const char* setting;
        std::vector<media::TestDevice> want;
    };
    // An entry is a kind, a colon and a name, with an optional lost value; spaces around the name
    // are dropped and a missing lost value reads as 0. Of the seven entries in the fourth case
    // only the last survives: the others have an unknown kind, an empty name, no colon, a lost
    // value of zero, one that is no number, and an unknown option.
    const Case cases[] = {
        {"", {}},
        {"video:Test Camera", {{DeviceKind::Video, "Test Camera", 0}}},
        {"video:Cam A;audio: Mic B ;video:Lost,lost=2.5",
         {{DeviceKind::Video, "Cam A", 0}, {DeviceKind::Audio, "Mic B", 0}, {DeviceKind::Video, "Lost", 2.5}}},
        {"camera:X;video:;audio;video:Y,lost=0;video:Z,lost=abc;video:W,gone=1;audio:Ok,lost=1",
         {{DeviceKind::Audio, "Ok", 1}}},
        {";;video:Zażółć kamera;", {{DeviceKind::Video, "Zażółć kamera", 0}}},
        {"video:T,lost=-1;video:U,lost=1e300;video:V,lost=nan", {}},
    };
    for (const Case& c : cases) {
        const auto got = media::parseTestDevices(c.setting);
        // The sizes must agree before the loop, which indexes both lists by the same i.
        ASSERT_EQ(got.size(), c.want.size()) << c.setting;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].kind, c.want[i].kind) << c.setting;
            EXPECT_EQ(got[i].name, c.want[i].name) << c.setting;
            EXPECT_DOUBLE_EQ(got[i].lostAfter, c.want[i].lostAfter) << c.setting;
        }
    }
}

TEST(TestDeviceSetting, ListAndNamesAreBounded) {
    std::string many;
    for (int i = 0; i < 100; ++i) many += "video:Cam " + std::to_string(i) + ";";
    // Of the 100 entries the first 64 fill the list and the rest are dropped without an error.
    EXPECT_EQ(media::parseTestDevices(many).size(), 64u);
    // A name of 257 characters loses the whole entry and is not shortened; 256 is the longest
    // taken.
    EXPECT_TRUE(media::parseTestDevices("video:" + std::string(257, 'x')).empty());
    EXPECT_EQ(media::parseTestDevices("video:" + std::string(256, 'x')).size(), 1u);
}

TEST(CaptureFileReservation, SizesInMegabytesDoNotWrapAt2048) {
    struct Case {
        std::uint32_t megabytes;
        std::uint64_t bytes;
    };
    // 2048 * 1048576 is 2147483648, one more than a signed 32-bit number holds, and 4096 megabytes
    // would wrap to 0 even in an unsigned one. The product therefore has to be formed in 64 bits.
    const Case cases[] = {{0, 0},
                          {100, 104857600},
                          {2047, 2146435072},
                          {2048, 2147483648ull},
                          {4096, 4294967296ull},
                          {0xFFFFFFFFu, 0xFFFFFFFFull * 1048576ull}};
    for (const Case& c : cases) EXPECT_EQ(media::megabytes(c.megabytes), c.bytes) << c.megabytes;
}

TEST(TestCameraFormats, FrameRatesFromOneTo120AreTakenAsTheirFrameTimesSayThem) {
    struct Case {
        media::REFERENCE_TIME frameTime;  // 100 ns units, as a client's rate rounds to them
        bool taken;
    };
    // A frame time is 10000000 divided by the rate. For 120 that is 83333.33, which rounds down to
    // 83333, so the limit has to be compared with the rounded time: taken exactly, 83333 is
    // slightly faster than 120 per second.
    const Case cases[] = {
        {83333, true},      // 120 per second
        {83332, false},     // just over
        {333333, true},     // 30
        {10000000, true},   // 1
        {10000001, false},  // just under
        {0, false},
        {-83333, false},
    };
    for (const Case& c : cases) {
        // Each case gets a new camera, so a format taken earlier cannot influence the next result.
        media::CaptureFilter camera(DeviceKind::Video, "Test Camera", nullptr, 0);
        media::AM_MEDIA_TYPE type;
        // Starting from the camera's own format leaves the frame time as the one value that can
        // cause a refusal.
        ASSERT_EQ(camera.getFormat(type), S_OK);
        type.video.AvgTimePerFrame = c.frameTime;
        EXPECT_EQ(camera.setFormat(type) == S_OK, c.taken) << c.frameTime;
        ASSERT_EQ(camera.getFormat(type), S_OK);
        // A refused format must leave the old one in force. This check works for refused cases as
        // long as the camera's initial frame time is none of the refused values.
        EXPECT_EQ(type.video.AvgTimePerFrame == c.frameTime, c.taken) << c.frameTime;
    }
}

TEST(CaptureFileReservation, CreatesAnEmptyFileOrFailsWithoutLeavingOne) {
    pixtest::TempDir dir("media");
    const std::string file = dir / "capture.avi";
    ASSERT_EQ(media::allocCaptureFile(file, media::megabytes(1)), S_OK);
    EXPECT_EQ(fs::file_size(file), 0u) << "a reservation writes nothing";

    // Failures are negative HRESULTs, so comparing with 0 accepts whichever code the file system
    // error leads to. The missing folder must not be created on the way.
    EXPECT_LT(media::allocCaptureFile(dir / "missing/capture.avi", 1), 0);
    EXPECT_FALSE(fs::exists(dir / "missing"));
    // More than any disk holds: refused, and no file is left behind.
    const std::string huge = dir / "huge.avi";
    // This asks for about 4 PiB.
    EXPECT_LT(media::allocCaptureFile(huge, media::megabytes(0xFFFFFFFFu)), 0);
    EXPECT_FALSE(fs::exists(huge));
    fs::create_directory(dir / "folder.avi");
    // A folder already standing at the path makes the reservation fail and must survive it.
    EXPECT_LT(media::allocCaptureFile(dir / "folder.avi", 1), 0);
    EXPECT_TRUE(fs::is_directory(dir / "folder.avi"));
}

TEST(CaptureFileReservation, DeletesOnlyFilesAndLinks) {
    pixtest::TempDir dir("media");
    std::ofstream(dir / "target") << "keep";
    fs::create_symlink(dir / "target", dir / "link.avi");
    EXPECT_TRUE(media::deleteCaptureFile(dir / "link.avi"));
    // symlink_status looks at the link itself; a plain exists on the path would follow it to the
    // target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "link.avi")));
    EXPECT_TRUE(fs::exists(dir / "target")) << "a link's target is not the capture file";
    fs::create_directory(dir / "folder.avi");
    EXPECT_FALSE(media::deleteCaptureFile(dir / "folder.avi"));
    EXPECT_TRUE(fs::is_directory(dir / "folder.avi"));
    // A file that is already gone counts as deleted.
    EXPECT_TRUE(media::deleteCaptureFile(dir / "never-there.avi"));
    // A pipe is neither a regular file nor a link, so deletion must refuse it and leave it in
    // place.
    ASSERT_EQ(::mkfifo((dir / "pipe.avi").c_str(), 0600), 0);
    EXPECT_FALSE(media::deleteCaptureFile(dir / "pipe.avi"));
    EXPECT_TRUE(fs::is_fifo(dir / "pipe.avi"));
}

TEST(CaptureFileReservation, CopyOutGoesThroughATemporaryFile) {
    pixtest::TempDir dir("media");
    std::ofstream(dir / "from.avi") << "RIFF data";
    std::ofstream(dir / "to.avi") << "old";
    // The target already exists, so a successful copy has to replace its old content completely.
    EXPECT_EQ(media::copyCaptureFile(dir / "from.avi", dir / "to.avi"), S_OK);
    std::ifstream in(dir / "to.avi");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "RIFF data");
    EXPECT_LT(media::copyCaptureFile(dir / "none.avi", dir / "to2.avi"), 0);
    EXPECT_LT(media::copyCaptureFile(dir / "from.avi", dir / "missing/to.avi"), 0);
    // The two entries are from.avi and to.avi. The count also shows that the failed copies left no
    // to2.avi behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 2) << "no temporary file is left";
}
