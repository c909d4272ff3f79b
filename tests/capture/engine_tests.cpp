// The capture engine on the test devices: stored formats, opening devices,
// preview with its sample grabbers, capture with a time limit, a device lost
// mid-capture, and the messages of each failure.
#include <gtest/gtest.h>

#include <filesystem>

#include "CaptureTestSupport.h"
#include "capture/CaptureEngine.h"
#include "platform/shell/Dialogs.h"

using capture::CaptureEngine;
namespace fs = std::filesystem;

namespace {

// Copies the box texts in the order they were logged and checks each caption on the way. The log
// is not cleared here, so a test clears it before the step whose messages it compares.
std::vector<std::string> messages() {
    std::vector<std::string> texts;
    for (const auto& box : shell::messageLog()) {
        EXPECT_EQ(box.caption, "DirectShow - Capture");
        texts.push_back(box.text);
    }
    return texts;
}

}  // namespace

// A width or height of zero or less leaves the default in place, and a depth that is not accepted,
// such as 15, becomes 24. The frame time is 10,000,000 units of 100 ns divided by the rate and
// rounded: 15 gives 666,666.67, stored as 666667.
TEST(CaptureEngineFormats, StoredVideoFormats) {
    struct Case {
        std::int32_t width, height;
        std::uint16_t bits;
        double rate;
        std::int32_t wantWidth, wantHeight, wantBits;
        // The image size comes from the arguments as passed, not from the stored dimensions: 0 x 0
        // gives 0 although 320 x 240 is stored. INT32_MAX squared leaves 1 in the low 32 bits, and
        // times 4 bytes that is 4.
        std::uint32_t wantImage;
        std::int64_t wantFrameTime;
        double wantRate;
    };
    // Each case starts from 320 x 240, 24 bits, 15 frames per second.
    const Case cases[] = {
        {640, 480, 32, 30.0, 640, 480, 32, 640 * 480 * 4, 333333, 30.0},
        {0, 0, 24, 25.0, 320, 240, 24, 0, 400000, 25.0},
        {352, 288, 15, 10.0, 352, 288, 24, 352 * 288 * 3, 1000000, 10.0},
        {160, 120, 8, 29.97, 160, 120, 8, 160 * 120, 333667, 29.97},
        {-5, 100, 1, 50.0, 320, 100, 1, 0, 200000, 50.0},
        {100, 100, 16, -4.0, 100, 100, 16, 100 * 100 * 2, 666667, 15.0},  // a negative rate stands for 15
        // The image size wraps in 32 bits, as the sizes multiply.
        {INT32_MAX, INT32_MAX, 32, 10.0, INT32_MAX, INT32_MAX, 32, 4, 1000000, 10.0},
        {INT32_MIN, INT32_MIN, 32, 10.0, 320, 240, 32, 0, 1000000, 10.0},
        {70000, 70000, 24, 10.0, 70000, 70000, 24, 70000u * 70000u * 3u, 1000000, 10.0},
    };
    // A new engine for each case, so a refused value falls back to the creation default and not to
    // what the case before it stored.
    for (const Case& c : cases) {
        CaptureEngine engine;
        engine.StoreVideoFormat(c.width, c.height, c.bits, c.rate);
        const auto& v = engine.storedVideoFormat();
        EXPECT_EQ(v.bmiHeader.biWidth, c.wantWidth) << c.width;
        EXPECT_EQ(v.bmiHeader.biHeight, c.wantHeight) << c.height;
        EXPECT_EQ(v.bmiHeader.biBitCount, c.wantBits) << c.bits;
        EXPECT_EQ(v.bmiHeader.biSizeImage, c.wantImage) << c.width;
        EXPECT_EQ(v.bmiHeader.biPlanes, 1);
        EXPECT_EQ(v.bmiHeader.biSize, 40u);
        EXPECT_EQ(v.AvgTimePerFrame, c.wantFrameTime) << c.rate;
        EXPECT_DOUBLE_EQ(engine.frameRate(), c.wantRate);
        EXPECT_EQ(engine.videoWidth(), c.wantWidth);
        EXPECT_EQ(engine.videoBitCount(), c.wantBits);
    }
    CaptureEngine engine;
    // The rate is the divisor of the frame time, so zero raises the error there. Width, height and
    // depth are stored by then, while the rate keeps its old 15.
    EXPECT_EQ(pixtest::errorOf([&] { engine.StoreVideoFormat(800, 600, 32, 0.0); }),
              "Floating point division by zero");
    EXPECT_EQ(engine.storedVideoFormat().bmiHeader.biWidth, 800) << "the rest is stored first";
    EXPECT_EQ(engine.storedVideoFormat().bmiHeader.biBitCount, 32);
    EXPECT_DOUBLE_EQ(engine.frameRate(), 15.0);
}

// Each argument is judged by itself: a rate such as 22000 becomes 8000, a channel count such as 3
// or 0 becomes 1, and a depth such as 12 or 24 becomes 8. So 8000, 0, 16 keeps its 16 bits and
// only the channels change.
TEST(CaptureEngineFormats, StoredAudioFormats) {
    struct Case {
        std::int32_t rate;
        std::uint16_t channels, bits;
        std::uint32_t wantRate;
        std::uint16_t wantChannels, wantBits, wantAlign;
        std::uint32_t wantBytes;
    };
    const Case cases[] = {
        {22050, 2, 16, 22050, 2, 16, 4, 88200}, {22000, 3, 12, 8000, 1, 8, 1, 8000},
        {44100, 2, 16, 44100, 2, 16, 4, 176400}, {48000, 6, 24, 8000, 1, 8, 1, 8000},
        {11025, 1, 8, 11025, 1, 8, 1, 11025},   {8000, 0, 16, 8000, 1, 16, 2, 16000},
    };
    for (const Case& c : cases) {
        CaptureEngine engine;
        engine.StoreAudioFormat(c.rate, c.channels, c.bits);
        const auto& a = engine.storedAudioFormat();
        EXPECT_EQ(a.wFormatTag, 1);
        EXPECT_EQ(a.nSamplesPerSec, c.wantRate) << c.rate;
        EXPECT_EQ(a.nChannels, c.wantChannels) << c.channels;
        EXPECT_EQ(a.wBitsPerSample, c.wantBits) << c.bits;
        // The derived fields follow the corrected values: 2 channels of 16 bits make a block of 4
        // bytes, and 22050 blocks a second make 88200 bytes.
        EXPECT_EQ(a.nBlockAlign, c.wantAlign);
        EXPECT_EQ(a.nAvgBytesPerSec, c.wantBytes);
        EXPECT_EQ(a.cbSize, 0);
        EXPECT_EQ(engine.audioSampleRate(), static_cast<std::int32_t>(c.wantRate));
        EXPECT_EQ(engine.audioChannels(), c.wantChannels);
        EXPECT_EQ(engine.audioBitsPerSample(), c.wantBits);
    }
    CaptureEngine fresh;  // creation asks for 22000 Hz, which is not a rate
    EXPECT_EQ(fresh.audioSampleRate(), 8000);
}

// The unknown camera yields exactly one message, and the known microphone does not make up for it:
// no preview is built and no capture begins. OpenGraph succeeds first, so the failure belongs to
// the missing device and not to the graph.
TEST(CaptureEngineDevices, WithoutAVideoDeviceNoFilterAndNoGraph) {
    shell::clearMessageLog();
    CaptureEngine engine;
    EXPECT_TRUE(engine.OpenGraph());
    engine.SwitchDevicesByName("No Such Camera", "Test Microphone");
    EXPECT_EQ(messages(), std::vector<std::string>{"Error 0.\r\nCan't create video capture filter - propably you "
                                                   "havn't video capture device!"});
    EXPECT_FALSE(engine.hasVideoFilter());
    EXPECT_FALSE(engine.previewGraphBuilt());
    EXPECT_FALSE(engine.BeginCapture(false));
}

TEST(CaptureEngineDevices, NamesAreMatchedExactly) {
    const auto video = CaptureEngine::ListVideoDevices(false);
    ASSERT_GE(video.size(), 2u);
    EXPECT_EQ(video[0], "Test Camera");
    EXPECT_EQ(video[1], "Lost Camera");
    EXPECT_EQ(CaptureEngine::ListAudioDevices(false).at(0), "Test Microphone");
    shell::clearMessageLog();
    CaptureEngine engine;
    engine.WantPreview = false;
    engine.SwitchDevicesByName("test camera", "");
    EXPECT_FALSE(engine.hasVideoFilter());
    // The failed switch does not spoil the engine: the same object takes the exact name next. An
    // empty microphone name leaves no audio filter, and audioRelevant is false with it.
    engine.SwitchDevicesByName("Test Camera", "");
    EXPECT_TRUE(engine.hasVideoFilter());
    EXPECT_FALSE(engine.hasAudioFilter());
    EXPECT_FALSE(engine.audioRelevant());
    // A microphone chosen afterwards is recorded: the camera alone said
    // nothing about the next devices.
    engine.SwitchDevicesByName("Test Camera", "Test Microphone");
    EXPECT_TRUE(engine.hasAudioFilter());
    EXPECT_TRUE(engine.audioRelevant());
}

TEST(CaptureEngineGraphs, PreviewRunsTheGrabbersAndNeverMeetsACaptureGraph) {
    pixtest::TempDir dir("capture");
    CaptureEngine engine;
    shell::clearMessageLog();
    engine.SwitchDevicesByName("Test Camera", "Test Microphone");
    EXPECT_TRUE(engine.previewGraphBuilt());
    EXPECT_TRUE(engine.previewing());
    EXPECT_TRUE(captest::pumpUntil([&] { return engine.VideoGrabber().frameCount > 3 && engine.AudioGrabber().frameCount > 3; }, 3000))
        << "the sample grabbers see the preview's frames";
    EXPECT_TRUE(messages().empty());

    // A stored size no device delivers gets no grabber; the preview still runs.
    engine.HaltPreview();
    engine.DismantleGraph();
    engine.StoreVideoFormat(100000, 100000, 32, 10.0);
    // The count left by the first preview is the mark to compare with: after 300 ms of the new
    // preview it must be unchanged, which shows that no video frame reached the grabber.
    const std::int32_t seen = engine.VideoGrabber().frameCount;
    EXPECT_TRUE(engine.ComposePreview());
    EXPECT_TRUE(engine.RunPreview());
    captest::pumpUntil([] { return false; }, 300);
    EXPECT_EQ(engine.VideoGrabber().frameCount, seen);
    EXPECT_GT(engine.AudioGrabber().frameCount, 3);
    engine.StoreVideoFormat(320, 240, 24, 15.0);

    engine.HaltPreview();
    engine.CaptureFileName = dir / "one.avi";
    // Composing either graph takes down the other, so after each step exactly one of the two flags
    // is set. Both directions are checked: from preview to capture, then back.
    EXPECT_TRUE(engine.ComposeCapture());
    EXPECT_TRUE(engine.captureGraphBuilt());
    EXPECT_FALSE(engine.previewGraphBuilt());
    EXPECT_TRUE(engine.ComposePreview());
    EXPECT_TRUE(engine.previewGraphBuilt());
    EXPECT_FALSE(engine.captureGraphBuilt());

    // Three refusals follow, each with its own single message: no file name, a folder that does
    // not exist, and a confirmation that is cancelled. The log is cleared before each so that the
    // exact comparison holds.
    engine.CaptureFileName.clear();
    shell::clearMessageLog();
    EXPECT_FALSE(engine.BeginCapture(false));
    EXPECT_EQ(messages(), std::vector<std::string>{"Capture filename required!"});
    EXPECT_FALSE(engine.capturing());

    engine.CaptureFileName = dir / "missing/one.avi";
    shell::clearMessageLog();
    EXPECT_FALSE(engine.BeginCapture(false));
    EXPECT_EQ(messages(), std::vector<std::string>{"Can't allocate space for capture file! Disk full?"});

    engine.CaptureFileName = dir / "two.avi";
    shell::clearMessageLog();
    EXPECT_FALSE(engine.BeginCapture(true)) << "a confirmation box answers Cancel";
    EXPECT_EQ(messages(), std::vector<std::string>{"Starting capture!"});
    EXPECT_FALSE(engine.capturing());
}

// The limit of 1 second takes effect only when a tick arrives, so the capture runs a little over:
// the accepted range is from 1000 ms to just under 1400, which leaves 400 ms for that tick to
// come.
TEST(CaptureEngineGraphs, TimeLimitEndsTheCaptureAtTheFirstTickAfterIt) {
    pixtest::TempDir dir("capture");
    CaptureEngine engine;
    engine.SwitchDevicesByName("Test Camera", "Test Microphone");
    engine.StoreVideoFormat(160, 120, 24, 20.0);
    engine.OnVideoFormatChange = [] {};
    engine.CaptureFileName = dir / "limited.avi";
    engine.UseTimeLimit = true;
    engine.TimeLimit = 1;
    int progress = 0, stopped = 0;
    engine.OnCaptureProgress = [&] { ++progress; };
    engine.OnStopCapture = [&] { ++stopped; };
    ASSERT_TRUE(engine.BeginCapture(false));
    EXPECT_FALSE(engine.previewing());
    ASSERT_TRUE(captest::pumpUntil([&] { return !engine.capturing(); }, 4000));
    EXPECT_GE(engine.elapsedMs(), 1000);
    EXPECT_LT(engine.elapsedMs(), 1400);
    EXPECT_GE(progress, 5) << "progress at every tick before the limit";
    EXPECT_EQ(stopped, 1);
    EXPECT_TRUE(engine.previewing()) << "the preview comes back after the capture";
    EXPECT_GT(engine.notDroppedFrames(), 10);
    // The skip stands after the engine's own checks, so those run on machines without ffprobe too.
    if (!captest::haveFfprobe()) GTEST_SKIP() << "ffprobe is not installed";
    const auto v = captest::probe(dir / "limited.avi", "v:0");
    EXPECT_EQ(captest::number(v, "width"), 160);
    EXPECT_EQ(v.at("r_frame_rate"), "20/1");
    // The frames must match the elapsed time at 20 a second: 1200 ms gives 1200 * 20 / 1000 = 24,
    // with two frames of tolerance either way.
    EXPECT_NEAR(captest::number(v, "nb_read_frames"), engine.elapsedMs() * 20 / 1000, 2);
}

TEST(CaptureEngineGraphs, ALostDeviceEndsTheCaptureAndLeavesAPlayableFile) {
    pixtest::TempDir dir("capture");
    CaptureEngine engine;
    engine.OnVideoFormatChange = [] {};
    engine.OnAudioFormatChange = [] {};
    engine.SwitchDevicesByName("Lost Camera", "Test Microphone");
    engine.StoreVideoFormat(160, 120, 24, 10.0);
    engine.CaptureFileName = dir / "lost.avi";
    ASSERT_TRUE(engine.BeginCapture(false));
    // The camera is lost a second into its stream; the capture ends when the
    // thread hears of it, and the preview is composed again.
    ASSERT_TRUE(captest::pumpUntil([&] { return !engine.capturing(); }, 4000));
    EXPECT_TRUE(engine.previewGraphBuilt());
    if (!captest::haveFfprobe()) GTEST_SKIP() << "ffprobe is not installed";
    const auto v = captest::probe(dir / "lost.avi", "v:0");
    EXPECT_EQ(captest::number(v, "width"), 160);
    // At 10 frames a second, the second before the loss holds about 10 frames; 8 to 12 pass.
    EXPECT_NEAR(captest::number(v, "nb_read_frames"), 10, 2) << "the frames of the one second before the loss";
    const auto a = captest::probe(dir / "lost.avi", "a:0");
    EXPECT_EQ(captest::number(a, "sample_rate"), 8000);
}

TEST(CaptureEngineGraphs, GraphsThatRanGiveBackEveryFileDescriptor) {
    pixtest::TempDir dir("capture");
    const auto openFiles = [] {
        // The directory walk holds a descriptor of its own and counts it too; it does so in both
        // counts, so the comparison is unaffected.
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{});
    };
    const auto previewAndCapture = [&](CaptureEngine& engine) {
        engine.SwitchDevicesByName("Test Camera", "Test Microphone");
        EXPECT_TRUE(engine.previewing());
        engine.CaptureFileName = dir / "again.avi";
        EXPECT_TRUE(engine.BeginCapture(false));
        EXPECT_TRUE(engine.EndCapture());
    };
    {
        CaptureEngine warm;  // what the media platform keeps for the process
        previewAndCapture(warm);
    }
    const auto before = openFiles();
    {
        // The engine lives in an inner block: its destructor must have run before the descriptors
        // are counted again.
        CaptureEngine engine;
        for (int i = 0; i < 4; ++i) previewAndCapture(engine);
    }
    EXPECT_EQ(openFiles(), before);
}
