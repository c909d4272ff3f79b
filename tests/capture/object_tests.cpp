// The Capture object through IDispatch as a script calls it: device lists,
// Init, stored and reported formats, recordings read back by ffprobe, and
// every kind of bad input ending in a message and a false result.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "CaptureTestSupport.h"
#include "ImageClient.h"

using pixtest::Object;
using V = ole::Variant;
namespace fs = std::filesystem;

namespace {

// Reads a property as a double whatever numeric type it returns, so that one table can hold widths
// and frame rates alike.
double numberOf(Object& o, const char* name) { return o.get(name).changedTo(VT_R8).get()->dblVal; }
// True only for a VT_BOOL that holds VARIANT_TRUE; an empty result or a nonzero integer counts as
// false.
bool boolOf(const V& v) { return v.get()->vt == VT_BOOL && v.get()->boolVal == VARIANT_TRUE; }
std::string textOf(const V& v) { return v.get()->vt == VT_BSTR ? ole::toUtf8(v.get()->bstrVal) : "(not text)"; }

// The names of this process's threads other than the calling one.
std::vector<std::string> otherThreads() {
    std::vector<std::string> names;
    const std::string self = std::to_string(::gettid());
    for (const auto& entry : fs::directory_iterator("/proc/self/task")) {
        if (entry.path().filename() == self) continue;
        // A thread may end between the listing and this open; its name then stays empty, and the
        // entry is still counted.
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name);
    }
    return names;
}

// How long a recording ran, as seen from the client: at least from the
// return of StartCapture to the call of StopCapture, at most from the call of
// StartCapture to the return of StopCapture.
struct Span {
    double inner, outer;
};

// Records for about ms milliseconds while pumping.
Span record(Object& cap, const std::string& file, int ms) {
    using Clock = std::chrono::steady_clock;
    // The clock is read on both sides of each call, because the moment at which recording really
    // starts or stops lies somewhere inside the call. From these readings come the shortest and
    // the longest possible length.
    const auto called = Clock::now();
    EXPECT_TRUE(boolOf(cap.call("StartCapture", {V(file)})));
    const auto started = Clock::now();
    captest::pumpUntil([] { return false; }, ms);
    const auto stopping = Clock::now();
    cap.call("StopCapture");
    const auto stopped = Clock::now();
    return {std::chrono::duration<double>(stopping - started).count(),
            std::chrono::duration<double>(stopped - called).count()};
}

}  // namespace

// Before Init the object reports its creation formats. Init chooses the first camera, and the
// video changes from 320 x 240 at 15 frames a second to 352 x 288 at 10, while the depth and the
// sound values stay.
TEST(CaptureObject, ListsDevicesAndInitChoosesTheFirst) {
    Object cap("Pixmora.Capture");
    EXPECT_EQ(textOf(cap.get("VideoDevices")), "Test Camera\r\nLost Camera\r\n");
    EXPECT_EQ(textOf(cap.get("AudioDevices")), "Test Microphone\r\n");
    struct Reading {
        const char* name;
        double before, after;
    };
    const Reading readings[] = {{"VideoWidth", 320, 352},    {"VideoHeight", 240, 288},  {"VideoFrameRate", 15, 10},
                                {"VideoBitCount", 24, 24},   {"AudioSampleRate", 8000, 8000},
                                {"AudioChannels", 1, 1},     {"AudioBitRate", 16, 16}};
    for (const Reading& r : readings) EXPECT_DOUBLE_EQ(numberOf(cap, r.name), r.before) << r.name;
    EXPECT_EQ(cap.getInt("Init"), 1);
    for (const Reading& r : readings) EXPECT_DOUBLE_EQ(numberOf(cap, r.name), r.after) << r.name;
}

TEST(CaptureObject, FormatsAreStoredAsTheEngineAcceptsThem) {
    Object cap("Pixmora.Capture");
    struct Audio {
        int rate, channels, bits, wantRate, wantChannels, wantBits;
    };
    const Audio audio[] = {{44100, 2, 16, 44100, 2, 16}, {48000, 6, 24, 8000, 1, 8}, {11025, 65537, 65544, 11025, 1, 8}};
    for (const Audio& a : audio) {
        cap.call("SetAudioFormat", {V(a.rate), V(a.channels), V(a.bits)});
        EXPECT_EQ(cap.getInt("AudioSampleRate"), a.wantRate);
        EXPECT_EQ(cap.getInt("AudioChannels"), a.wantChannels) << a.channels;
        EXPECT_EQ(cap.getInt("AudioBitRate"), a.wantBits) << a.bits;
    }
    struct Video {
        int width, height, bits;
        double rate;
        int wantBits;
    };
    // 65544 is 65536 + 8; the low 16 bits are what counts, so it is stored as 8 and not replaced
    // by 24 as the depth of 12 is.
    const Video video[] = {{640, 480, 32, 30, 32}, {640, 480, 12, 25, 24}, {800, 600, 65544, 12.5, 8}};
    for (const Video& v : video) {
        cap.call("SetVideoFormat", {V(v.width), V(v.height), V(v.bits), V(v.rate)});
        EXPECT_EQ(cap.getInt("VideoWidth"), v.width);
        EXPECT_EQ(cap.getInt("VideoHeight"), v.height);
        EXPECT_EQ(cap.getInt("VideoBitCount"), v.wantBits) << v.bits;
        EXPECT_DOUBLE_EQ(numberOf(cap, "VideoFrameRate"), v.rate);
    }
    // The division error reaches the script as a failed call, yet the format is not rolled back:
    // the width of 1024 is already stored and is read back below.
    EXPECT_EQ(pixtest::failure([&] { cap.call("SetVideoFormat", {V(1024), V(768), V(24), V(0.0)}); }),
              "Floating point division by zero");
    EXPECT_EQ(cap.getInt("VideoWidth"), 1024);
}

TEST(CaptureObject, RecordingsHoldWhatWasAskedForAsFfprobeReadsThem) {
    if (!captest::haveFfprobe()) GTEST_SKIP() << "ffprobe is not installed";
    struct Case {
        int width, height, bits;
        double rate;
        const char* fraction;
        const char* pixfmt;
        int sampleRate, channels, sampleBits;
        const char* codec;
    };
    // 12.5 frames a second must come back as the exact fraction 25/2, and depths of 24 and 32 bits
    // are read as bgr24 and bgra.
    const Case cases[] = {
        {320, 240, 24, 15, "15/1", "bgr24", 22050, 2, 16, "pcm_s16le"},
        {176, 144, 32, 12.5, "25/2", "bgra", 11025, 1, 8, "pcm_u8"},
    };
    pixtest::TempDir dir("capture");
    Object cap("Pixmora.Capture");
    ASSERT_EQ(cap.getInt("Init"), 1);
    for (const Case& c : cases) {
        cap.call("SetVideoFormat", {V(c.width), V(c.height), V(c.bits), V(c.rate)});
        cap.call("SetAudioFormat", {V(c.sampleRate), V(c.channels), V(c.sampleBits)});
        const std::string file = dir / (std::to_string(c.width) + ".avi");
        const Span span = record(cap, file, 1500);
        EXPECT_EQ(cap.getInt("VideoWidth"), c.width);
        EXPECT_EQ(cap.getInt("VideoBitCount"), c.bits);
        EXPECT_EQ(cap.getInt("AudioSampleRate"), c.sampleRate);

        const auto v = captest::probe(file, "v:0");
        EXPECT_EQ(captest::number(v, "width"), c.width) << file;
        EXPECT_EQ(captest::number(v, "height"), c.height);
        // at() would throw when ffprobe gave nothing; the empty string makes that an ordinary
        // failed comparison instead.
        EXPECT_EQ(v.count("r_frame_rate") ? v.at("r_frame_rate") : "", c.fraction);
        EXPECT_EQ(v.count("pix_fmt") ? v.at("pix_fmt") : "", c.pixfmt);
        // The frames of the recorded time, within one frame interval.
        const int frames = captest::number(v, "nb_read_frames");
        // The bounds are the rate times the shortest and the longest length, with one frame to
        // spare. At 12.5 a second, 1.5 to 1.6 s allow 17.75 to 21, so 18 to 21 frames.
        EXPECT_GE(frames, span.inner * c.rate - 1) << "frames of " << span.inner << " to " << span.outer << " s";
        EXPECT_LE(frames, span.outer * c.rate + 1) << "frames of " << span.inner << " to " << span.outer << " s";
        const auto a = captest::probe(file, "a:0");
        EXPECT_EQ(captest::number(a, "sample_rate"), c.sampleRate);
        EXPECT_EQ(captest::number(a, "channels"), c.channels);
        EXPECT_EQ(captest::number(a, "bits_per_sample"), c.sampleBits);
    }
}

// The camera alone is chosen first, which must not switch the sound off for later choices.
// number() gives -1 for a file without an audio stream, so 8000 also proves that the stream
// exists.
TEST(CaptureObject, AMicrophoneChosenAfterACameraAloneIsRecorded) {
    if (!captest::haveFfprobe()) GTEST_SKIP() << "ffprobe is not installed";
    pixtest::TempDir dir("capture");
    Object cap("Pixmora.Capture");
    ASSERT_EQ(cap.getInt("Init"), 1);
    EXPECT_TRUE(boolOf(cap.call("ChooseDevices", {V("Test Camera"), V("")})));
    EXPECT_TRUE(boolOf(cap.call("ChooseDevices", {V("Test Camera"), V("Test Microphone")})));
    cap.call("SetVideoFormat", {V(160), V(120), V(24), V(10.0)});
    const std::string file = dir / "both.avi";
    record(cap, file, 500);
    EXPECT_EQ(captest::number(captest::probe(file, "a:0"), "sample_rate"), 8000) << "the file has its sound";
}

// The cases share one object and run in order, so each starts with what the one before it left
// behind. In each, StartCapture must return false and leave no regular file.
TEST(CaptureObject, BadInputEndsInAMessageAndFalse) {
    pixtest::TempDir dir("capture");
    Object cap("Pixmora.Capture");
    ASSERT_EQ(cap.getInt("Init"), 1);
    cap.call("SetVideoFormat", {V(160), V(120), V(24), V(10.0)});
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string file;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"a folder that is not there", [] {}, dir / "missing/x.avi",
         {"Can't allocate space for capture file! Disk full?"}},
        {"a folder where the file should be", [&] { fs::create_directory(dir / "folder.avi"); }, dir / "folder.avi",
         {"Can't allocate space for capture file! Disk full?"}},
        {"a size the device refuses", [&] { cap.call("SetVideoFormat", {V(8000), V(8000), V(24), V(10.0)}); },
         dir / "huge.avi", {"80040200: can't set preview frame rate!", "Cannot set frame rate for capture!"}},
        {"a palette format", [&] { cap.call("SetVideoFormat", {V(160), V(120), V(8), V(10.0)}); },
         dir / "palette.avi", {"80040200: can't set preview frame rate!", "Cannot set frame rate for capture!"}},
        {"an unknown camera",
         [&] {
             // Puts back a format that works, because the palette case before it left 8 bits
             // stored; only the camera is then wrong.
             cap.call("SetVideoFormat", {V(160), V(120), V(24), V(10.0)});
             EXPECT_TRUE(boolOf(cap.call("ChooseDevices", {V("No Such Camera"), V("Test Microphone")})));
         },
         dir / "nocamera.avi",
         {"Error 0.\r\nCan't create video capture filter - propably you havn't video capture device!"}},
    };
    for (const Case& c : cases) {
        // Capturing begins before arrange(), so a message written while the unknown camera is
        // being chosen is caught as well as one written by StartCapture.
        testing::internal::CaptureStderr();
        c.arrange();
        EXPECT_FALSE(boolOf(cap.call("StartCapture", {V(c.file)}))) << c.what;
        const std::string err = testing::internal::GetCapturedStderr();
        for (const auto& m : c.messages) EXPECT_NE(err.find("DirectShow - Capture: " + m), std::string::npos) << c.what << ": " << err;
        // Asks for a regular file and not for mere existence, because one case puts a folder at
        // this path.
        EXPECT_FALSE(fs::is_regular_file(c.file)) << c.what;
    }
}

TEST(CaptureObject, DefaultFileNameAndASecondStartThatChangesNothing) {
    pixtest::TempDir dir("capture");
    const fs::path previous = fs::current_path();
    // The default name is relative, so the working directory is moved to the temporary one. It
    // belongs to the whole process and is put back before the checks.
    fs::current_path(dir.path());
    {
        Object cap("Pixmora.Capture");
        ASSERT_EQ(cap.getInt("Init"), 1);
        cap.call("SetVideoFormat", {V(160), V(120), V(24), V(10.0)});
        // Without an argument the recording goes to capture.avi. The second start answers true
        // while the first capture runs, but its name is ignored and other.avi is not made.
        EXPECT_TRUE(boolOf(cap.call("StartCapture")));
        EXPECT_TRUE(boolOf(cap.call("StartCapture", {V("other.avi")})));
        captest::pumpUntil([] { return false; }, 300);
        cap.call("StopCapture");
        cap.call("StopCapture");
    }
    fs::current_path(previous);
    EXPECT_GT(fs::file_size(dir / "capture.avi"), 1000u);
    EXPECT_FALSE(fs::exists(dir / "other.avi"));
}

// The object is released at the end of the inner block without StopCapture, so the release itself
// has to finish the file and stop the threads.
TEST(CaptureObject, ReleasedWhileCapturingTheFileIsCompleteAndNoStreamingThreadIsLeft) {
    pixtest::TempDir dir("capture");
    const auto before = otherThreads();
    {
        Object cap("Pixmora.Capture");
        ASSERT_EQ(cap.getInt("Init"), 1);
        cap.call("SetVideoFormat", {V(160), V(120), V(24), V(10.0)});
        ASSERT_TRUE(boolOf(cap.call("StartCapture", {V(dir / "released.avi")})));
        captest::pumpUntil([] { return false; }, 500);
    }
    // An if and not a skip: the thread check below needs no ffprobe and must run anyway.
    if (captest::haveFfprobe()) {
        EXPECT_GE(captest::number(captest::probe(dir / "released.avi", "v:0"), "nb_read_frames"), 3);
    }
    // The streaming threads end with the graph; the pool's idle threads are
    // told to go, and go within moments.
    EXPECT_TRUE(captest::pumpUntil([&] { return otherThreads() == before; }, 2000))
        << "still running: " << (otherThreads().empty() ? "" : otherThreads().front());
}

// A missing camera is an answer and not an error: Init returns 0, the microphones are still
// listed, and StartCapture gives false.
TEST(CaptureObject, InitAnswersZeroWithoutACamera) {
    struct Case {
        const char* devices;
        const char* audioList;
    };
    const Case cases[] = {{"audio:Only Microphone", "Only Microphone\r\n"}, {"", ""}};
    for (const Case& c : cases) {
        ::setenv("PIXMORA_TEST_DEVICES", c.devices, 1);
        Object cap("Pixmora.Capture");
        EXPECT_EQ(cap.getInt("Init"), 0) << c.devices;  // Init lists the devices afresh
        // The device list is kept for the process, so this second object sees what the first one's
        // Init listed.
        Object listed("Pixmora.Capture");
        // A real camera of the machine may stand in the list as well; the checks below would then
        // not fit, so the test is skipped.
        if (!textOf(listed.get("VideoDevices")).empty()) GTEST_SKIP() << "this machine has a camera";
        EXPECT_EQ(textOf(listed.get("AudioDevices")), c.audioList);
        EXPECT_FALSE(boolOf(cap.call("StartCapture", {V("never.avi")})));
    }
}
