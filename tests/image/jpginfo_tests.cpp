// The JPEG marker scan: size and estimated quality without decoding, ending
// cleanly on cut or malformed files; and where a leading EXIF block ends.
#include <gtest/gtest.h>

#include "TestSupport.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <jpeglib.h>

#include "image/JpgInfo.h"
#include "platform/ole/Error.h"

using pixtest::readFile;

namespace {

using Bytes = std::vector<std::uint8_t>;
// The tests that read this folder open with PIXTEST_NEED_CORPUS; the others build their bytes in
// memory.
const std::filesystem::path kCorpus = pixtest::corpusDir("jpeg-exif");

// A real encoder's output: a grey ramp at the given quality.
Bytes encodeJpeg(int width, int height, int quality, bool progressive) {
    // Both structs live on the stack, and c points at err, so err has to last as long as c. The
    // error handler is set before jpeg_create_compress because creation may already report through
    // it.
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    // A null pointer with size 0 makes jpeg_mem_dest allocate the buffer itself and grow it as
    // needed. The memory then belongs to the caller, hence the std::free below.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = width;
    c.image_height = height;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so the input fields come first. It also resets the
    // tables and the scan script, so quality and progression have to follow it.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(width * 3);
    for (int y = 0; y < height; ++y) {
        // Here x counts samples, not pixels, and the value wraps at 256: sample 36 of row 2 is 252
        // + 6 = 258, stored as 2.
        for (int x = 0; x < width * 3; ++x) row[x] = static_cast<JSAMPLE>((x * 7 + y * 3) & 0xFF);
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    // Finishing flushes the last data and stores the final address and length in out and size;
    // copying earlier could miss the tail or use a buffer since replaced.
    jpeg_finish_compress(&c);
    Bytes bytes(out, out + size);
    jpeg_destroy_compress(&c);
    std::free(out);
    return bytes;
}

// Appends one marker segment. The big-endian length counts its own two bytes but not the marker,
// so a 65-byte table gives 67, written 00 43. A body over 65533 bytes would not fit the field.
void segment(Bytes& b, std::uint8_t code, const Bytes& body) {
    std::size_t length = body.size() + 2;
    b.insert(b.end(), {0xFF, code, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
    b.insert(b.end(), body.begin(), body.end());
}

// One DQT table: an id byte, whose zero high half means 8-bit entries, then 64 entries of 1 except
// for the probe at zero-based entry 61. An entry of 1 gives quality 100, so a lower estimate shows
// that the probe was read.
Bytes quantTable(std::uint8_t id, std::uint8_t probe) {
    Bytes t(65, 1);
    t[0] = id;
    t[1 + 61] = probe;
    return t;
}

// A frame header body in file order: 8-bit samples, height before width, then three components of
// three bytes each. A width of 300 is stored as 01 2C.
Bytes frameBody(int width, int height) {
    return {8, static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height),
            static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width), 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1};
}

Bytes soi() { return {0xFF, 0xD8}; }

TEST(JpgInfoQuality, TableValueToQuality) {
    struct Case { int v, q; };
    // The estimate falls as the table value rises. The neighbouring values pin the rounding: 3 and
    // 4 share 98, and 111 still gives 45 where 112 gives 44.
    const Case cases[] = {{0, 100}, {1, 100}, {2, 99}, {3, 98}, {4, 98}, {108, 46}, {109, 45},
                          {111, 45}, {112, 44}, {250, 20}, {251, 19}, {255, 19}};
    for (const auto& c : cases) EXPECT_EQ(image::qualityFromTableValue(c.v), c.q) << "v=" << c.v;
}

TEST(JpgInfoScan, RealEncoderOutput) {
    for (int quality : {20, 50, 75, 90, 100}) {
        // Neither 37 nor 21 is a multiple of 8, so a size rounded up to whole blocks would fail,
        // and so would swapped sides.
        auto info = image::scanJpgInfo(encodeJpeg(37, 21, quality, false));
        ASSERT_TRUE(info.width && info.height && info.quality);
        EXPECT_EQ(*info.width, 37);
        EXPECT_EQ(*info.height, 21);
        // Table entries are whole numbers, so nearby qualities can share one entry; the estimate
        // is therefore allowed to be off by 2.
        EXPECT_NEAR(*info.quality, quality, 2) << quality;
    }
}

// A progressive file has another frame marker than the baseline 0xC0, and the scan gives no size
// for it. The quality still comes through, since it rests on the tables alone.
TEST(JpgInfoScan, ProgressiveHasNoSize) {
    auto info = image::scanJpgInfo(encodeJpeg(40, 30, 75, true));
    EXPECT_FALSE(info.width);
    EXPECT_FALSE(info.height);
    ASSERT_TRUE(info.quality);
    EXPECT_NEAR(*info.quality, 75, 2);
}

TEST(JpgInfoScan, SyntheticSegments) {
    // Two tables in one segment: only table 0 (8-bit) counts; fill bytes before a marker are skipped.
    Bytes b = soi();
    Bytes tables = quantTable(0, 10);
    // Table 1 holds 200 at the probed entry. Were it to replace table 0, the result would fall far
    // below the 95 that a value of 10 gives.
    Bytes chroma = quantTable(1, 200);
    tables.insert(tables.end(), chroma.begin(), chroma.end());
    segment(b, 0xDB, tables);
    // With the 0xFF that segment() writes, three stand in a row before 0xC0.
    b.insert(b.end(), {0xFF, 0xFF});
    segment(b, 0xC0, frameBody(300, 200));
    segment(b, 0xDA, {1, 2, 3});
    auto info = image::scanJpgInfo(b);
    EXPECT_EQ(info.width, 300);
    EXPECT_EQ(info.height, 200);
    EXPECT_EQ(info.quality, 95);
}

TEST(JpgInfoScan, StopsAtStartOfScan) {
    Bytes b = soi();
    segment(b, 0xDA, {1, 2, 3});
    // This frame is well formed, so a missing width can come only from having stopped at 0xDA.
    segment(b, 0xC0, frameBody(5, 6));  // inside the entropy-coded data: never read
    auto info = image::scanJpgInfo(b);
    EXPECT_FALSE(info.width);
}

TEST(JpgInfoScan, MalformedSegmentsEndTheScan) {
    struct Case {
        const char* what;
        Bytes bytes;
        // Whether each value is expected. What was found before the damage is kept, so one flag
        // can be true without the other.
        bool width, quality;
    };
    Bytes zeroLength = soi();
    segment(zeroLength, 0xDB, quantTable(0, 10));
    // A length counts its own two bytes, so anything under 2 is invalid. The table before it still
    // gives a quality; the frame after it must stay unread.
    zeroLength.insert(zeroLength.end(), {0xFF, 0xE1, 0x00, 0x00});  // would loop on itself
    segment(zeroLength, 0xC0, frameBody(1, 1));

    Bytes shortTable = soi();
    // The 40 bytes cannot hold the 65 of a table, yet the segment's length is valid, so the scan
    // steps over it and still finds the frame.
    segment(shortTable, 0xDB, Bytes(40, 0));  // less than one table
    segment(shortTable, 0xC0, frameBody(8, 9));

    Bytes cutTable = soi();
    segment(cutTable, 0xDB, quantTable(0, 10));
    // The file shrinks from 71 bytes to 51. The table starts at offset 6, so 45 of its bytes
    // remain and the probe at index 62 is gone.
    cutTable.resize(cutTable.size() - 20);

    Bytes shortFrame = soi();
    // Two bytes hold the precision and half of the height. No size can be read, but the scan goes
    // on to the table.
    segment(shortFrame, 0xC0, {8, 0});
    segment(shortFrame, 0xDB, quantTable(0, 10));

    Bytes oddTable = soi();  // a table plus three stray bytes, then the frame
    Bytes body = quantTable(0, 10);
    body.insert(body.end(), {7, 7, 7});
    // The body is 68 bytes, one table and a remainder of 3. The next marker is found only by going
    // on from the segment's declared end.
    segment(oddTable, 0xDB, body);
    segment(oddTable, 0xC0, frameBody(4, 3));

    const Case cases[] = {
        {"zero length", zeroLength, false, true},
        {"short quantisation segment", shortTable, true, false},
        {"cut inside a table", cutTable, false, false},
        {"frame segment too short for a size", shortFrame, false, true},
        {"table segment with stray bytes", oddTable, true, true},
        {"empty", {}, false, false},
        {"only the first two bytes", soi(), false, false},
        {"not a JPEG at all", Bytes(100, 0x41), false, false},
        {"all fill bytes", Bytes(100, 0xFF), false, false},
    };
    for (const auto& c : cases) {
        auto info = image::scanJpgInfo(c.bytes);
        EXPECT_EQ(info.width.has_value(), c.width) << c.what;
        EXPECT_EQ(info.quality.has_value(), c.quality) << c.what;
    }
}

// Every cut of a real file ends cleanly, and once a value is reported, longer
// cuts report the same value.
TEST(JpgInfoScan, EveryTruncationOfARealFile) {
    PIXTEST_NEED_CORPUS("jpeg-exif");
    Bytes full = readFile(kCorpus / "Canon_40D.jpg");
    ASSERT_FALSE(full.empty());
    auto whole = image::scanJpgInfo(full);
    ASSERT_EQ(whole.width, 100);
    ASSERT_EQ(whole.height, 68);
    ASSERT_TRUE(whole.quality);
    bool seenWidth = false, seenQuality = false;
    for (std::size_t n = 0; n <= full.size(); n += 7) {
        auto info = image::scanJpgInfo(std::span(full.data(), n));
        // Once a width has been seen, a later cut that loses it fails as well, because an empty
        // optional does not equal 100.
        if (seenWidth || info.width) {
            EXPECT_EQ(info.width, whole.width) << n;
        }
        if (seenQuality) {
            EXPECT_EQ(info.quality, whole.quality) << n;
        }
        seenWidth = seenWidth || info.width.has_value();
        seenQuality = seenQuality || info.quality.has_value();
    }
    // Without this the loop would pass even if no cut ever reported a value.
    EXPECT_TRUE(seenWidth && seenQuality);
}

TEST(JpgInfoFile, MatchesTheScanOverBytesOnTheCorpus) {
    PIXTEST_NEED_CORPUS("jpeg-exif");
    int files = 0;
    // Each entry has to be a plain file: loadJpgInfo throws for a folder, which would end this
    // test.
    for (const auto& entry : std::filesystem::directory_iterator(kCorpus)) {
        auto fromFile = image::loadJpgInfo(entry.path().string());
        auto fromBytes = image::scanJpgInfo(readFile(entry.path()));
        EXPECT_EQ(fromFile.width, fromBytes.width) << entry.path();
        EXPECT_EQ(fromFile.height, fromBytes.height) << entry.path();
        EXPECT_EQ(fromFile.quality, fromBytes.quality) << entry.path();
        ++files;
    }
    // Guards against a nearly empty folder, where the comparison above would prove little.
    EXPECT_GT(files, 20);
    auto dsc = image::loadJpgInfo((kCorpus / "DSCN0010.jpg").string());
    EXPECT_EQ(dsc.width, 640);
    EXPECT_EQ(dsc.height, 480);
}

TEST(JpgInfoFile, FileThatCannotBeOpened) {
    PIXTEST_NEED_CORPUS("jpeg-exif");
    try {
        image::loadJpgInfo("/nonexistent/x.jpg");
        FAIL();
    } catch (const ole::Error& e) {
        EXPECT_STREQ(e.what(), "Cannot open file /nonexistent/x.jpg");
    }
    // On POSIX systems opening a folder for reading can succeed and only the read fails, so this
    // is a separate path from the missing file.
    EXPECT_THROW(image::loadJpgInfo(kCorpus.string()), ole::Error);  // a folder
}

TEST(ExifHeader, WhereTheExifBlockEnds) {
    PIXTEST_NEED_CORPUS("jpeg-exif");
    // The six-byte EXIF signature, then the start of a big-endian TIFF header.
    Bytes exifBody = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42};
    Bytes jfif = {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};

    Bytes afterJfif = soi();
    segment(afterJfif, 0xE0, jfif);
    segment(afterJfif, 0xE1, exifBody);
    // Taken before the table is added: 2 + 18 + 14 = 34, an offset from the start of the file and
    // not the length of the EXIF segment.
    std::size_t afterJfifEnd = afterJfif.size();
    segment(afterJfif, 0xDB, quantTable(0, 1));

    Bytes afterTables = soi();
    segment(afterTables, 0xDB, quantTable(0, 1));
    segment(afterTables, 0xE1, exifBody);

    // XMP uses the same 0xE1 marker as EXIF, so the marker alone does not decide; the signature
    // has to match.
    Bytes xmpOnly = soi();
    segment(xmpOnly, 0xE1, {'h', 't', 't', 'p', ':', '/'});
    segment(xmpOnly, 0xDB, quantTable(0, 1));

    Bytes cut = soi();
    segment(cut, 0xE1, exifBody);
    // The declared length now runs 3 bytes past the end of the data.
    cut.resize(cut.size() - 3);

    struct Case { const char* what; Bytes bytes; std::size_t expected; };
    const Case cases[] = {
        {"EXIF after JFIF", afterJfif, afterJfifEnd},
        {"EXIF after the tables", afterTables, 0},
        {"XMP only", xmpOnly, 0},
        {"EXIF segment cut short", cut, 0},
        {"not a JPEG", Bytes(64, 0x20), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(image::exifHeaderLength(c.bytes), c.expected) << c.what;

    Bytes canon = readFile(kCorpus / "Canon_40D.jpg");
    std::size_t n = image::exifHeaderLength(canon);
    ASSERT_GT(n, 100u);
    // Keeps the canon[n] below inside the buffer.
    ASSERT_LT(n + 1, canon.size());
    EXPECT_EQ(canon[n], 0xFF);  // the next segment starts right there
}

}  // namespace
