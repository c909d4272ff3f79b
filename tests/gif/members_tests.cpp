// The Gif object's properties and the file GetGif writes: signature, logical
// screen, colour tables, loop and graphic control blocks, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>

#include "GifLayout.h"
#include "ImageClient.h"
#include "Pictures.h"
#include "Pixmora.h"
#include "platform/ole/ComPtr.h"

using giftest::Block;
using giftest::Layout;
using giftest::rgb;
using pixtest::Object;
using V = ole::Variant;

namespace {

// White has all three channels at 255, so its value does not depend on the order in which rgb
// packs them.
const std::int32_t kRed = rgb(255, 0, 0), kGreen = rgb(0, 255, 0), kBlue = rgb(0, 0, 255), kWhite = 0xFFFFFF;

// A two-colour frame: left half a, right half b.
ole::Variant halves(int w, int h, std::int32_t a, std::int32_t b) {
    // The split uses whole-number division: at width 5 the left part is 2 columns and the right
    // part 3.
    return giftest::bmp(giftest::picture24(w, h, [&](int x, int) { return x < w / 2 ? a : b; }));
}

giftest::Bytes gifOf(Object& gif) { return giftest::bytesOf(gif.call("GetGif")); }

}  // namespace

TEST(GifMembers, NewAnimationLoopsOnceAndHasNothingToWrite) {
    Object gif("Pixmora.Gif");
    EXPECT_EQ(gif.getInt("RepeatCount"), 1);
    V looping = gif.get("Looping");
    // The raw fields are compared because VARIANT_TRUE is -1; a conversion to bool would let a
    // stray 1 pass.
    EXPECT_EQ(looping.get()->vt, VT_BOOL);
    EXPECT_EQ(looping.get()->boolVal, VARIANT_TRUE);
    try {
        gif.call("GetGif");
        FAIL() << "an empty animation was written";
    } catch (const pixtest::CallError& e) {
        EXPECT_STREQ(e.what(), "Brak danych GIF do zapisu");
        EXPECT_EQ(e.source, "Pixmora.Gif");
        // DISP_E_EXCEPTION only says that the details are in the exception record; the specific
        // code is the scode.
        EXPECT_EQ(e.hr, DISP_E_EXCEPTION);
        EXPECT_EQ(e.scode, E_UNEXPECTED);
    }
}

TEST(GifMembers, RepeatCountKeepsTheLow16BitsUpTo30000AndIsWritten) {
    struct Case {
        std::int32_t set, stored;
    };
    // The value is cut to 16 bits first and capped at 30000 afterwards. So 70000 becomes 70000 -
    // 65536 = 4464, -1 becomes 65535 and then 30000, and -65531 becomes 5. Capping first would
    // turn 70000 into 30000.
    const Case cases[] = {{0, 0},         {1, 1},         {29999, 29999}, {30000, 30000}, {30001, 30000},
                          {40000, 30000}, {65535, 30000}, {65536, 0},     {70000, 4464},  {-1, 30000},
                          {-65531, 5}};
    Object gif("Pixmora.Gif");
    gif.call("AddBitmapFrame", {halves(4, 4, kRed, kBlue)});
    // A second frame is needed, since a file with one frame has no loop block to read the count
    // from.
    gif.call("AddBitmapFrame", {halves(4, 4, kBlue, kRed)});
    for (const Case& c : cases) {
        gif.put("RepeatCount", {V(c.set)});
        EXPECT_EQ(gif.getInt("RepeatCount"), c.stored) << c.set;
        Layout l = giftest::parseGif(gifOf(gif));
        ASSERT_EQ(l.count(Block::Loop), 1) << c.set;
        // The loop block is expected ahead of the frames, hence index 0; the assertion before it
        // makes sure that there is a block to look at.
        EXPECT_EQ(l.blocks[0].repeatCount, c.stored) << c.set;
    }
}

TEST(GifMembers, LoopingIsTrueForAnyNonZeroValue) {
    Object gif("Pixmora.Gif");
    // The calls go to the method table so that raw VARIANT_BOOL values such as 1 arrive as they
    // are.
    ole::ComPtr<IGif> direct = ole::ComPtr<IDispatch>(gif.get()).as<IGif>();
    ASSERT_TRUE(direct);
    // 1 has only the lowest bit set and 0x8000 only the highest, which catches a setter that tests
    // a single bit. The false entries in between make sure that a true result was not left over
    // from the value before.
    const VARIANT_BOOL values[] = {VARIANT_FALSE, 1, VARIANT_FALSE, static_cast<VARIANT_BOOL>(0x8000), VARIANT_TRUE};
    for (VARIANT_BOOL v : values) {
        ASSERT_EQ(direct->put_Looping(v), S_OK);
        // 5 is neither of the two valid results, so a getter that writes nothing is noticed.
        VARIANT_BOOL got = 5;
        ASSERT_EQ(direct->get_Looping(&got), S_OK);
        EXPECT_EQ(got, v ? VARIANT_TRUE : VARIANT_FALSE) << v;
    }
    gif.put("Looping", {V(false)});
    EXPECT_EQ(gif.get("Looping").get()->boolVal, VARIANT_FALSE);
}

TEST(GifFile, TwoDefaultFramesMakeALoopingGif89a) {
    Object gif("Pixmora.Gif");
    EXPECT_EQ(gif.getInt("AddBitmapFrame", {halves(6, 3, kRed, kGreen)}), 0);
    EXPECT_EQ(gif.getInt("AddBitmapFrame", {halves(6, 3, kBlue, kWhite)}), 1);
    const giftest::Bytes bytes = gifOf(gif);
    Layout l = giftest::parseGif(bytes);
    EXPECT_EQ(l.signature, "GIF89a");
    EXPECT_EQ(l.width, 6);
    EXPECT_EQ(l.height, 3);
    EXPECT_EQ(l.background, 0);
    ASSERT_EQ(l.blocks.size(), 5u);
    // No interval was given, yet each frame has a control block right before its image, because
    // the default interval is not zero.
    const Block::Kind order[] = {Block::Loop, Block::Control, Block::Image, Block::Control, Block::Image};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(l.blocks[i].kind, order[i]) << i;

    // The loop block follows the global colour table, exactly as laid down.
    const std::size_t loopAt = 13 + 3 * static_cast<std::size_t>(l.globalEntries);
    // 13 is the 6-byte signature plus the 7-byte screen descriptor, and each colour takes 3 bytes.
    // A global table of 4 entries would put the loop block at 13 + 12 = 25.
    ASSERT_EQ(l.blocks[0].offset, loopAt);
    EXPECT_TRUE(std::equal(bytes.begin() + loopAt, bytes.begin() + loopAt + 19, giftest::loopBlock(1).begin()));

    for (int i : {0, 1}) {
        const Block* c = l.controlOf(i);
        ASSERT_TRUE(c);
        // 100 hundredths of a second, the default interval of 1000 ms.
        EXPECT_EQ(c->delay, 100);
        EXPECT_EQ(c->packed, 0) << "no transparency";
    }
    // The first frame's table is the global one; the second brings its own.
    EXPECT_GT(l.globalEntries, 0);
    EXPECT_EQ(l.images()[0].localEntries, 0);
    EXPECT_GT(l.images()[1].localEntries, 0);

    giftest::Decoded d(bytes);
    ASSERT_EQ(d.frames(), 2);
    // Opposite corners are sampled: (0, 0) lies in the left half and (5, 2), the last pixel of a 6
    // x 3 frame, in the right one.
    EXPECT_EQ(d.color(0, 0, 0), kRed);
    EXPECT_EQ(d.color(0, 5, 2), kGreen);
    EXPECT_EQ(d.color(1, 0, 0), kBlue);
    EXPECT_EQ(d.color(1, 5, 2), kWhite);
}

TEST(GifFile, OneFrameNeverCarriesTheLoopBlock) {
    struct Case {
        std::int32_t interval;
        bool looping;
        const char* signature;
        int controls;
    };
    // With a single frame the interval alone decides: 0 needs no control block and so the file
    // stays GIF87a, while 1000 brings the block and with it GIF89a. Looping makes no difference in
    // either pair.
    const Case cases[] = {{0, true, "GIF87a", 0}, {0, false, "GIF87a", 0}, {1000, true, "GIF89a", 1},
                          {1000, false, "GIF89a", 1}};
    for (const Case& c : cases) {
        // A fresh object for each case keeps the animation at exactly one frame.
        Object gif("Pixmora.Gif");
        gif.put("Looping", {V(c.looping)});
        gif.put("RepeatCount", {V(0)});
        gif.call("AddBitmapFrame", {halves(4, 2, kRed, kBlue), V(c.interval)});
        Layout l = giftest::parseGif(gifOf(gif));
        EXPECT_EQ(l.signature, c.signature) << c.interval;
        EXPECT_EQ(l.count(Block::Loop), 0) << c.interval;
        EXPECT_EQ(l.count(Block::Control), c.controls) << c.interval;
        EXPECT_EQ(l.count(Block::OtherExtension), 0) << c.interval;
        EXPECT_EQ(l.count(Block::Image), 1) << c.interval;
    }
}

TEST(GifFile, LoopingFalseLeavesOutTheLoopBlock) {
    Object gif("Pixmora.Gif");
    gif.put("Looping", {V(false)});
    for (int i = 0; i < 3; ++i) gif.call("AddBitmapFrame", {halves(4, 4, kRed, i ? kBlue : kGreen)});
    Layout l = giftest::parseGif(gifOf(gif));
    EXPECT_EQ(l.signature, "GIF89a");
    EXPECT_EQ(l.count(Block::Loop), 0);
    EXPECT_EQ(l.count(Block::Control), 3);
    EXPECT_EQ(l.count(Block::Image), 3);
}

TEST(GifFile, IntervalsBecomeDelaysInWholeHundredths) {
    struct Case {
        std::int32_t interval;
        int delay;  // -1: the frame has no graphic control block
    };
    // The interval is cut to 16 bits and then divided by 10, dropping the rest: 70000 gives 4464
    // and then 446, and 131082 gives 10 and then 1. The block is left out when the cut interval is
    // 0, not when the delay is: 9 keeps a block with delay 0, while 65536 has none.
    const Case cases[] = {{1000, 100}, {1005, 100}, {9, 0},      {10, 1},    {70000, 446},
                          {65535, 6553}, {-1, 6553}, {65536, -1}, {0, -1},    {131082, 1}};
    Object gif("Pixmora.Gif");
    // All intervals go into one animation, so a frame without a block sits between frames that
    // have one and must not pick up theirs.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        ASSERT_EQ(gif.getInt("AddBitmapFrame", {halves(4, 2, kRed, kBlue), V(cases[i].interval)}), int(i));
    Layout l = giftest::parseGif(gifOf(gif));
    EXPECT_EQ(l.signature, "GIF89a");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Block* c = l.controlOf(int(i));
        if (cases[i].delay < 0) {
            EXPECT_FALSE(c) << cases[i].interval;
        } else {
            ASSERT_TRUE(c) << cases[i].interval;
            EXPECT_EQ(c->delay, cases[i].delay) << cases[i].interval;
        }
    }
}

TEST(GifFile, ScreenIsTheLargestFrameAndEveryFrameSitsAtTheOrigin) {
    Object gif("Pixmora.Gif");
    gif.call("AddBitmapFrame", {halves(10, 30, kRed, kGreen)});
    gif.call("AddBitmapFrame", {halves(40, 5, kBlue, kWhite)});
    gif.call("AddBitmapFrame", {halves(20, 20, kGreen, kBlue)});
    Layout l = giftest::parseGif(gifOf(gif));
    // The width comes from the second frame and the height from the first; no single frame is 40 x
    // 30.
    EXPECT_EQ(l.width, 40);
    EXPECT_EQ(l.height, 30);
    const int sizes[][2] = {{10, 30}, {40, 5}, {20, 20}};
    std::vector<Block> images = l.images();
    ASSERT_EQ(images.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(images[i].left, 0);
        EXPECT_EQ(images[i].top, 0);
        EXPECT_EQ(images[i].width, sizes[i][0]);
        EXPECT_EQ(images[i].height, sizes[i][1]);
    }
}

TEST(GifFile, EachFrameGetsItsOwnColours) {
    // A smooth frame of far more than 256 colours, then frames of few colours:
    // the rich one is reduced to a palette of its own and the others keep
    // their exact colours in their own tables.
    auto smooth = [](int x, int y) { return rgb(x * 4, y * 4, (x + y) * 2); };
    // Entry i is grey level i, so a decoded colour tells directly which palette index was used.
    const std::vector<gdi::RGBQuad> grey = [] {
        std::vector<gdi::RGBQuad> t;
        for (int i = 0; i < 256; ++i) t.push_back({std::uint8_t(i), std::uint8_t(i), std::uint8_t(i), 0});
        return t;
    }();
    Object gif("Pixmora.Gif");
    gif.call("AddBitmapFrame", {giftest::bmp(giftest::picture24(64, 64, smooth))});
    // Colour tables in a GIF have a power of two as their size, so three colours need a table of
    // 4.
    gif.call("AddBitmapFrame", {giftest::bmp(giftest::picture24(8, 8, [&](int x, int y) {
                 return (x + y) % 3 == 0 ? kRed : (x + y) % 3 == 1 ? kGreen : kBlue;
             }))});
    // The palette entries are in the order blue, green, red: {0, 128, 255} is the orange rgb(255,
    // 128, 0) checked below. A width of 9 makes each one-bit row run into a second byte.
    gif.call("AddBitmapFrame", {giftest::bmp(giftest::indexed(9, 3, 1, {{0, 128, 255, 0}, {40, 0, 90, 0}},
                                                              [](int x, int y) { return (x + y) & 1; }))});
    // y * 16 + x uses each of the 256 indices exactly once.
    gif.call("AddBitmapFrame", {giftest::bmp(giftest::indexed(16, 16, 8, grey, [](int x, int y) { return y * 16 + x; }))});
    const giftest::Bytes bytes = gifOf(gif);
    Layout l = giftest::parseGif(bytes);
    std::vector<Block> images = l.images();
    ASSERT_EQ(images.size(), 4u);
    EXPECT_EQ(l.globalEntries, 256);
    EXPECT_EQ(images[1].localEntries, 4) << "three colours of its own";
    EXPECT_EQ(images[2].localEntries, 2) << "a one-bit frame stays one-bit";
    EXPECT_EQ(images[3].localEntries, 256);

    giftest::Decoded d(bytes);
    for (int y = 0; y < 64; y += 7)
        for (int x = 0; x < 64; x += 7) {
            // The rich frame has 64 x 64 = 4096 different colours, so only closeness can be asked
            // of it: each channel may be off by up to 24.
            const std::int32_t got = d.color(0, x, y), want = smooth(x, y);
            for (int shift : {0, 8, 16})
                EXPECT_NEAR((got >> shift) & 0xFF, (want >> shift) & 0xFF, 24) << x << "," << y;
        }
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(d.color(1, x, y), (x + y) % 3 == 0 ? kRed : (x + y) % 3 == 1 ? kGreen : kBlue);
    EXPECT_EQ(d.color(2, 0, 0), rgb(255, 128, 0));
    EXPECT_EQ(d.color(2, 1, 0), rgb(90, 0, 40));
    // Steps of 15 reach both ends of the palette, 0 and 255.
    for (int i = 0; i < 256; i += 15) EXPECT_EQ(d.color(3, i % 16, i / 16), rgb(i, i, i));
}

TEST(GifFile, GetGifLeavesTheAnimationAsItWas) {
    Object gif("Pixmora.Gif");
    gif.call("AddBitmapFrame", {halves(5, 5, kRed, kBlue), V(300)});
    gif.call("AddBitmapFrame", {halves(5, 5, kGreen, kBlue), V(300)});
    const giftest::Bytes first = gifOf(gif);
    // The second write must match the first byte for byte, so writing may neither use up frames
    // nor change settings. The add that follows shows that the animation can still grow after it
    // was written.
    EXPECT_EQ(gifOf(gif), first);
    EXPECT_EQ(gif.getInt("AddBitmapFrame", {halves(5, 5, kWhite, kBlue)}), 2);
    EXPECT_EQ(giftest::parseGif(gifOf(gif)).count(Block::Image), 3);
}
