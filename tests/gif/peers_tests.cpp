// Animations written to disk and read by giflib's tools (giftext, gifbuild)
// and ImageMagick's identify: frame count, delays and loop count as set.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "GifLayout.h"
#include "ImageClient.h"
#include "Pictures.h"
#include "TestSupport.h"

using pixtest::Object;
using V = ole::Variant;
namespace fs = std::filesystem;

using pixtest::TempDir;

namespace {

// Standard output and error of a peer tool, as it printed them.
std::string output(const std::string& command) { return pixtest::shellOutput(command + " 2>&1"); }

// Every number that follows `label` in the text, in order.
std::vector<int> numbersAfter(const std::string& text, const std::string& label) {
    std::vector<int> out;
    for (std::size_t p = text.find(label); p != std::string::npos; p = text.find(label, p + 1)) {
        const char* start = text.c_str() + p + label.size();
        char* end = nullptr;
        const long n = std::strtol(start, &end, 10);  // skips the blanks before the number
        if (end != start) out.push_back(static_cast<int>(n));
    }
    return out;
}

int occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

struct Animation {
    std::vector<std::int32_t> intervals;
    std::int32_t repeatCount;
    bool looping;
    // What the readers should see.
    std::vector<int> delays;  // of the frames that carry a graphic control block
    // Every frame. identify carries the last delay it saw over to a frame
    // without a control block of its own; 0 before any.
    std::vector<int> identifyDelays;
    int loop;  // -1: no loop block
};

std::string write(const TempDir& dir, const std::string& name, const Animation& a) {
    Object gif("Pixmora.Gif");
    gif.put("RepeatCount", {V(a.repeatCount)});
    gif.put("Looping", {V(a.looping)});
    Object img("Pixmora.Image");
    img.put("Width", {V(30)});
    img.put("Height", {V(20)});
    for (std::size_t i = 0; i < a.intervals.size(); ++i) {
        // A dot that walks right, one frame as BMP bytes, the next straight from the Image.
        for (int y = 8; y < 12; ++y) img.put("Pixel", {V(int(3 * i)), V(y), V(giftest::rgb(200, 30, 30))});
        if (i % 2)
            gif.call("AddImageFrame", {V(img.get()), V(a.intervals[i])});
        else
            gif.call("AddBitmapFrame", {img.call("CopyRect", {V(0), V(0), V(29), V(19)}), V(a.intervals[i])});
    }
    const std::string path = dir / name;
    const giftest::Bytes bytes = giftest::bytesOf(gif.call("GetGif"));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
}

}  // namespace

TEST(GifPeers, ToolsReadFramesDelaysAndLoops) {
    const Animation cases[] = {
        {{100, 250, 1005, 0}, 3, true, {10, 25, 100}, {10, 25, 100, 100}, 3},
        {{1000, 1000}, 0, true, {100, 100}, {100, 100}, 0},
        {{70000, 40, 40}, 70000, true, {446, 4, 4}, {446, 4, 4}, 4464},
        {{500, 500, 500}, 2, false, {50, 50, 50}, {50, 50, 50}, -1},
        {{0}, 5, true, {}, {0}, -1},
    };
    TempDir dir;
    int n = 0;
    for (const Animation& a : cases) {
        const std::string path = write(dir, "anim" + std::to_string(n++) + ".gif", a);
        SCOPED_TRACE(path);
        const int frames = static_cast<int>(a.intervals.size());

        const std::string text = output("giftext " + path);
        EXPECT_EQ(occurrences(text, "Image #"), frames) << text;
        EXPECT_EQ(numbersAfter(text, "DelayTime:"), a.delays) << text;
        EXPECT_EQ(occurrences(text, "application block"), a.loop >= 0 ? 1 : 0) << text;
        EXPECT_NE(text.find("GIF file terminated normally"), std::string::npos) << text;

        const std::string dump = output("gifbuild -d " + path);
        EXPECT_EQ(numbersAfter(dump, "netscape loop"), a.loop >= 0 ? std::vector<int>{a.loop} : std::vector<int>{})
            << dump;

        const std::string delays = output("identify -format '%T,' " + path);
        std::string want;
        for (int d : a.identifyDelays) want += std::to_string(d) + ",";
        EXPECT_EQ(delays, want);
        // ImageMagick counts plays: a repeat count of n plays n + 1 times, 0
        // without end; with no loop block it plays once and says nothing.
        const std::vector<int> iterations = numbersAfter(output("identify -verbose " + path), "Iterations:");
        if (a.loop < 0) {
            EXPECT_TRUE(iterations.empty());
        } else {
            ASSERT_EQ(iterations.size(), a.intervals.size());
            EXPECT_EQ(iterations.front(), a.loop > 0 ? a.loop + 1 : 0);
        }
    }
}
