// The GDI object's property items: names and value texts of every kind of
// item, the camera JPEGs of the shared corpus checked against exiftool, the
// cache's life, changes written back and read by exiftool, items kept through
// every format that holds them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <map>
#include <sstream>

#include "GdiFixture.h"
#include "TestSupport.h"
#include "platform/imaging/ExifBlock.h"
#include "platform/imaging/PropertyItems.h"

using namespace gditest;
using imaging::PropertyItem;
using pixtest::commandOutput;
using pixtest::failure;
using pixtest::TempDir;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Nothing touches the disk here. Each test that needs the camera files checks that this folder
// exists and skips itself when it does not, so a run without the corpus reports skips rather than
// failures.
const fs::path kCameras = fs::path(PIXMORA_CORPUS_DIR) / "jpeg-exif";

// A file that cannot be opened gives an empty vector and no error, so two reads that compare equal
// prove something only when the file is known to exist.
Bytes readFile(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary: it truncates an existing file and is closed at the end of the
// statement, so the bytes are written out before the next reader opens the path.
void writeFile(const std::string& p, const Bytes& b) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

bool haveExiftool() { return !commandOutput("command -v exiftool").empty(); }

// With -s3 exiftool prints bare values, and with -f it prints "-" for a tag it does not find. Each
// tag asked for by name therefore keeps its place in the output, and a lost value shows up as a
// difference instead of shifting the lines after it. With -n the values are numbers, such as 6 for
// an orientation, not descriptive words.
std::string exif(const std::string& file, const std::string& tags) {
    return commandOutput("exiftool -n -s3 -f " + tags + " '" + file + "'", false);
}

// The keys ReadProperties lists.
std::vector<std::string> keysOf(Object& gdi) {
    ole::Variant list = gdi.call("ReadProperties");
    EXPECT_EQ(list.vt(), VT_ARRAY | VT_VARIANT);
    std::vector<std::string> keys;
    // The array still belongs to `list`; this is only a borrowed pointer, so `list` has to outlive
    // the loop below.
    SAFEARRAY* a = list.get()->parray;
    // These starting bounds make the loop run zero times if the bound calls set nothing. An empty
    // array has an upper bound one below its lower bound and gives no keys in the same way.
    std::int32_t lo = 0, hi = -1;
    SafeArrayGetLBound(a, 1, &lo);
    SafeArrayGetUBound(a, 1, &hi);
    EXPECT_EQ(lo, 0);
    for (std::int32_t i = lo; i <= hi; ++i) {
        VARIANT v;
        v.vt = VT_EMPTY;
        // The element comes out as a copy with a string of its own, which is why `v` is cleared on
        // each pass once its text has been taken.
        SafeArrayGetElement(a, &i, &v);
        keys.push_back(ole::variantToString(v));
        VariantClear(&v);
    }
    return keys;
}

// The answer comes from the list that ReadProperties builds, and is "" for a key that list does
// not hold. Tests that only want values therefore still call keysOf first and drop its result.
std::string prop(Object& gdi, const std::string& key) { return ole::variantToString(*gdi.get("Property", {V(key)})); }

// The comparison is exact, letter case included, whereas the Property getter finds a key in any
// case.
bool listed(const std::vector<std::string>& keys, const std::string& key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

PropertyItem item(std::uint32_t id, std::uint16_t type, Bytes value) { return {id, type, std::move(value)}; }
// Low byte first: 250 becomes FA 00 00 00. Negative numbers go in as their two's complement, so -5
// becomes FB FF FF FF.
Bytes le32(std::uint32_t a) { return {std::uint8_t(a), std::uint8_t(a >> 8), std::uint8_t(a >> 16), std::uint8_t(a >> 24)}; }
// Eight bytes, numerator before denominator. The same layout serves the unsigned type 5 and the
// signed type 10; for the latter the caller casts, as with -2, which is stored as FE FF FF FF.
Bytes rational(std::uint32_t n, std::uint32_t d) {
    Bytes b = le32(n), e = le32(d);
    b.insert(b.end(), e.begin(), e.end());
    return b;
}
// The closing zero is part of the item's value, so text("") is one byte long, not none.
Bytes text(const std::string& s) {
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    return b;
}

// A small JPEG made by the library, carrying `items`.
std::string jpegWith(const TempDir& dir, const std::string& name, const std::vector<PropertyItem>& items) {
    Object gdi("Pixmora.GDI");
    gdi.call("Create", {V(8), V(6)});
    const std::string file = dir / name;
    gdi.call("SaveJpgToFile", {V(file)});
    // The picture is saved first and the items are then added to the file's bytes in memory, so
    // the items do not depend on the GDI object's own way of writing them.
    Bytes bytes = readFile(file);
    imaging::addPropertyItems(items, bytes);
    writeFile(file, bytes);
    return file;
}

// The warnings exiftool gives that are not marked minor.
std::string seriousWarnings(const std::string& file) {
    // The result is meant to be compared with that of the camera's own file, so that faults the
    // source already had do not count against the library. The filter also drops lines holding the
    // word "Warning" itself, and what remains is one complaint per line.
    std::istringstream all(commandOutput("exiftool -validate -warning -a -s3 '" + file + "'", false));
    std::string serious;
    for (std::string line; std::getline(all, line);)
        if (line.find("[minor]") == std::string::npos && line.find("Warning") == std::string::npos) serious += line + "\n";
    return serious;
}

TEST(GdiProperties, ValueTextsByTypeAndWhatIsNeverListed) {
    struct Case {
        std::uint32_t id;
        const char* key;
        std::uint16_t type;
        Bytes value;
        const char* text;  // nullptr: not listed
    };
    // The numbers pin down the format: up to 15 significant digits, plain decimals for 1/100000,
    // but an exponent for 1/200000, which is 0.000005 and gives "5e-06". A zero denominator gives
    // "0" instead of a failure. Type 4 is read as signed, so FB FF FF FF gives "-5", while the
    // parts of a type 5 rational are unsigned. An item holding several rationals shows only its
    // first.
    const Case cases[] = {
        {0x829A, "ExifExposureTime", 5, rational(1, 250), "0.004"},
        {0x829D, "ExifFNumber", 5, rational(71, 10), "7.1"},
        {0x920A, "ExifFocalLength", 5, rational(1, 3), "0.333333333333333"},
        {0x9206, "ExifSubjectDist", 5, rational(1, 100000), "0.00001"},
        {0xA20E, "ExifFocalXRes", 5, rational(3, 100000), "0.00003"},
        {0xA20F, "ExifFocalYRes", 5, rational(1, 200000), "5e-06"},
        {0x9205, "ExifMaxAperture", 5, rational(4294967295u, 1), "4294967295"},
        {0xA404, "ExifDigitalZoomRatio", 5, rational(7, 0), "0"},
        {0x9204, "ExifExposureBias", 10, rational(std::uint32_t(-2), 3), "-0.666666666666667"},
        {0x9203, "ExifBrightness", 10, rational(5, 0), "0"},
        {0x0112, "Orientation", 3, {6, 0}, "6"},
        {0xA002, "ExifPixXDim", 3, {0xFF, 0xFF}, "65535"},
        {0xA003, "ExifPixYDim", 4, le32(std::uint32_t(-5)), "-5"},
        {0x010F, "EquipMake", 2, text("Maker Co."), "Maker Co."},
        {0x0110, "EquipModel", 2, Bytes{'M', '1'}, "M1"},  // no closing zero
        {0x013B, "Artist", 2, text(""), nullptr},           // empty text
        {0x0000, "GpsVer", 1, {2, 2, 0, 0}, nullptr},       // Byte
        {0x9000, "ExifVer", 7, {'0', '2', '2', '1'}, nullptr},  // Undefined
        {0x0002, "GpsLatitude", 5, [] { Bytes b = rational(43, 1), m = rational(28, 1); b.insert(b.end(), m.begin(), m.end()); return b; }(), "43"},
        {0x9201, "ExifShutterSpeed", 9, le32(7), nullptr},  // SLONG
        {0xC4A5, "", 2, text("no name"), nullptr},          // id missing from the table
    };
    std::vector<PropertyItem> items;
    for (const Case& c : cases) items.push_back(item(c.id, c.type, c.value));
    TempDir dir("gdiprop");
    Object gdi("Pixmora.GDI");
    gdi.call("CreateFromFile", {V(jpegWith(dir, "kinds.jpg", items))});
    const auto keys = keysOf(gdi);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Rows without a text must be missing from the listing and also read as "". For the row
        // whose id has no name the key is "", so this also checks that no nameless entry is
        // listed.
        EXPECT_EQ(listed(keys, c.key), c.text != nullptr);
        EXPECT_EQ(prop(gdi, c.key), c.text ? c.text : "");
    }
}

// exiftool trims the blanks some cameras pad their texts with; we give the
// item's bytes as they are.
std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

TEST(GdiProperties, CameraFilesReadAsExiftoolReadsThem) {
    if (!fs::exists(kCameras) || !haveExiftool()) GTEST_SKIP() << "no corpus or exiftool";
    // One exiftool run for the whole folder, a line of tab-separated values per file.
    std::istringstream table(commandOutput("exiftool -n -T -f -ext jpg -Directory -FileName -IFD0:Make -IFD0:Model "
                                           "-ExifIFD:ExposureTime -ExifIFD:FNumber -IFD0:Orientation "
                                           "-ExifIFD:DateTimeOriginal -GPS:GPSLatitudeRef '" + kCameras.string() + "'",
                                           false));
    int checked = 0;
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string directory, name, make, model, exposure, fnumber, orientation, taken, latitudeRef;
        // The order here must match the order of the tags on the exiftool command line above,
        // because the columns carry no names.
        for (std::string* s : {&directory, &name, &make, &model, &exposure, &fnumber, &orientation, &taken, &latitudeRef})
            std::getline(fields, *s, '\t');
        if (make == "-") continue;  // no camera EXIF
        const std::string file = directory + "/" + name;
        SCOPED_TRACE(file);
        Object gdi("Pixmora.GDI");
        gdi.call("CreateFromFile", {V(file)});
        EXPECT_EQ(prop(gdi, "EquipMake"), "") << "read before ReadProperties";
        const auto keys = keysOf(gdi);
        EXPECT_TRUE(listed(keys, "EquipMake"));
        EXPECT_FALSE(listed(keys, "ExifVer"));
        EXPECT_EQ(trimmed(prop(gdi, "EquipMake")), make);
        EXPECT_EQ(trimmed(prop(gdi, "equipmodel")), model);
        EXPECT_EQ(prop(gdi, "ORIENTATION"), orientation);
        if (taken != "-") {
            EXPECT_EQ(prop(gdi, "ExifDTOrig"), taken);
        }
        if (latitudeRef != "-") {
            EXPECT_EQ(prop(gdi, "GpsLatitudeRef"), latitudeRef);
        }
        // These are compared as numbers, since the two programs may print a different count of
        // digits. The tolerance is relative: for 0.004 it is 4e-12.
        for (auto [key, value] : {std::pair{"ExifExposureTime", exposure}, std::pair{"ExifFNumber", fnumber}}) {
            if (value == "-") continue;
            const std::string got = prop(gdi, key);
            // std::stod throws on an empty string, so an empty value has to end the test here with
            // the key's name.
            ASSERT_FALSE(got.empty()) << key;
            EXPECT_NEAR(std::stod(got), std::stod(value), 1e-9 * std::stod(value)) << key;
        }
        EXPECT_EQ(prop(gdi, "exifexposuretime"), prop(gdi, "ExifExposureTime"));
        EXPECT_EQ(prop(gdi, "EXIFEXPOSURETIME"), prop(gdi, "ExifExposureTime"));
        ++checked;
    }
    // Without a lower limit the test would pass even if exiftool printed nothing and the loop
    // never ran.
    EXPECT_GE(checked, 10);
}

TEST(GdiProperties, CornerCasesOfTheCorpus) {
    if (!fs::exists(kCameras)) GTEST_SKIP() << "no corpus";
    // One object loads all three files in turn, so each load must replace the values of the file
    // before it, and each needs its own keysOf call before values can be read.
    Object gdi("Pixmora.GDI");
    // GPS: the first of three rationals, 43/1 28/1 281400000/100000000.
    gdi.call("CreateFromFile", {V((kCameras / "DSCN0010.jpg").string())});
    keysOf(gdi);
    EXPECT_EQ(prop(gdi, "GpsLatitude"), "43");
    EXPECT_EQ(prop(gdi, "GpsLatitudeRef"), "N");
    // 1/250 s as the Nikon writes it; big-endian (Motorola) files read alike.
    gdi.call("CreateFromFile", {V((kCameras / "Kodak_CX7530.jpg").string())});
    keysOf(gdi);
    EXPECT_EQ(prop(gdi, "ExifExposureTime"), "0.004");
    gdi.call("CreateFromFile", {V((kCameras / "Fujifilm_FinePix_E500.jpg").string())});
    keysOf(gdi);
    EXPECT_EQ(prop(gdi, "EquipMake"), "FUJIFILM");
    EXPECT_EQ(prop(gdi, "ExifExposureTime"), "0.0125");
}

TEST(GdiProperties, BrokenFilesOfTheCorpusListWhatCanBeRead) {
    if (!fs::exists(kCameras)) GTEST_SKIP() << "no corpus";
    int seen = 0;
    for (const auto& entry : fs::directory_iterator(kCameras)) {
        const std::string name = entry.path().filename().string();
        // rfind with position 0 can match only at the start, so this keeps the names that begin
        // with "invalid-" and the one damaged file.
        if (name.rfind("invalid-", 0) != 0 && name != "corrupted.jpg") continue;
        SCOPED_TRACE(name);
        Object gdi("Pixmora.GDI");
        gdi.call("CreateFromFile", {V(entry.path().string())});
        // What the listing holds is left open for these files; it may even be empty. The rule is
        // only that loading and listing raise no error.
        EXPECT_EQ(failure([&] { keysOf(gdi); }), "(no error)");
        ++seen;
    }
    EXPECT_GE(seen, 2);
    // The damaged Olympus file still holds a whole EXIF block.
    Object gdi("Pixmora.GDI");
    gdi.call("CreateFromFile", {V((kCameras / "corrupted.jpg").string())});
    keysOf(gdi);
    EXPECT_EQ(prop(gdi, "ExifExposureTime"), "0.004");
}

TEST(GdiProperties, CacheDescribesTheHeldImageAfterItChanges) {
    if (!fs::exists(kCameras)) GTEST_SKIP() << "no corpus";
    const std::string canon = (kCameras / "Canon_40D.jpg").string();
    const std::string nikon = (kCameras / "Nikon_D70.jpg").string();
    Object gdi("Pixmora.GDI");
    EXPECT_EQ(prop(gdi, "EquipMake"), "");  // no image: the cache alone answers
    // Reading a single property without an image gives "", but asking for the listing without one
    // is an error.
    EXPECT_NE(failure([&] { gdi.call("ReadProperties"); }), "(no error)");
    gdi.call("CreateFromFile", {V(canon)});
    keysOf(gdi);
    EXPECT_EQ(prop(gdi, "EquipMake"), "Canon");
    // Copied-in items replace the image's own and show at the next listing.
    EXPECT_EQ(gdi.getInt("CopyExifFrom", {V(nikon)}), 0);
    // CopyExifFrom changes the image's items and empties the list as well, so neither the old nor
    // the new maker can be read until the next keysOf.
    EXPECT_EQ(prop(gdi, "EquipMake"), "");
    keysOf(gdi);
    EXPECT_EQ(prop(gdi, "EquipMake"), "NIKON CORPORATION");
    // The status is 0 for a missing file too, so a 0 from CopyExifFrom does not prove that items
    // were copied.
    EXPECT_EQ(gdi.getInt("CopyExifFrom", {V(canon + ".missing")}), 0);
    // A new image starts a new list.
    gdi.call("Create", {V(10), V(10)});
    EXPECT_TRUE(keysOf(gdi).empty());
    EXPECT_EQ(prop(gdi, "EquipMake"), "");
    EXPECT_EQ(gdi.getInt("SetProperty", {V("Orientation"), V(6)}), 0);  // no such item: nothing happens
    EXPECT_TRUE(keysOf(gdi).empty());
}

TEST(GdiProperties, SetPropertyChangesItemsOfEveryType) {
    if (!fs::exists(kCameras)) GTEST_SKIP() << "no corpus";
    Object gdi("Pixmora.GDI");
    gdi.call("CreateFromFile", {V((kCameras / "Canon_40D.jpg").string())});
    // Set before any listing: the list still holds every key.
    EXPECT_EQ(gdi.getInt("SetProperty", {V("orientation"), V(6)}), 0);
    const auto keys = keysOf(gdi);
    EXPECT_TRUE(listed(keys, "EquipMake"));
    // As `listed` compares case exactly, this expects the listing to keep the spelling that was
    // given to SetProperty, while the read below finds the same item as "Orientation".
    EXPECT_TRUE(listed(keys, "orientation"));
    EXPECT_EQ(prop(gdi, "Orientation"), "6");
    EXPECT_EQ(gdi.getInt("SetProperty", {V("XResolution"), V("300")}), 0);
    EXPECT_EQ(gdi.getInt("SetProperty", {V("EquipModel"), V("Model 7")}), 0);
    EXPECT_EQ(gdi.getInt("SetProperty", {V("ExifISOSpeed"), V(400)}), 0);
    gdi.call("Create", {V(1), V(1)});  // forget the cache, keep nothing
    EXPECT_EQ(prop(gdi, "Orientation"), "");
    const auto message = failure([&] {
        Object other("Pixmora.GDI");
        other.call("CreateFromFile", {V((kCameras / "Canon_40D.jpg").string())});
        // The item holds a number and "six" cannot be turned into one, so the call must raise an
        // error. Its text has to be the familiar variant conversion message, with no C++ type name
        // in it.
        other.call("SetProperty", {V("Orientation"), V("six")});
    });
    EXPECT_EQ(message.rfind("Could not convert variant of type", 0), 0u) << message;
    EXPECT_EQ(message.find("std::"), std::string::npos);
}

TEST(GdiProperties, ChangedItemsReachTheFileThroughCopyExifTo) {
    if (!fs::exists(kCameras) || !haveExiftool()) GTEST_SKIP() << "no corpus or exiftool";
    TempDir dir("gdiprop");
    Object gdi("Pixmora.GDI");
    gdi.call("CreateFromFile", {V((kCameras / "Canon_40D.jpg").string())});
    gdi.call("SetProperty", {V("Orientation"), V(6)});
    gdi.call("SetProperty", {V("XResolution"), V(300)});
    gdi.call("SetProperty", {V("EquipModel"), V("Model 7")});
    // The target: a PNG picture of another size, with an item of its own.
    Object other("Pixmora.GDI");
    other.call("Create", {V(30), V(20)});
    const std::string target = dir / "target.jpg";
    other.call("SaveToFile", {V(target), V("image/png")});
    ASSERT_EQ(gdi.getInt("CopyExifTo", {V(target), V(true)}), 0);
    // The file started as a PNG despite its name, so "JPEG" in the first line shows that it was
    // rewritten in the other format. 6, 300 and Model 7 are the values set above, and the rest
    // comes from the camera file: 0.00625 is 1/160 s.
    EXPECT_EQ(exif(target, "-FileType -Orientation -XResolution -Model -Make -ExposureTime -ExifImageWidth "
                           "-ExifImageHeight -GPSVersionID"),
              "JPEG\n6\n300\nModel 7\nCanon\n0.00625\n100\n68\n2 2 0 0");
    EXPECT_FALSE(fs::exists(target + ".tmp"));
    // ChangeSizeInfo: the pixel dimensions become the held image's.
    gdi.call("Create", {V(50), V(34)});
    gdi.call("CopyExifFrom", {V((kCameras / "Canon_40D.jpg").string())});
    ASSERT_EQ(gdi.getInt("CopyExifTo", {V(target), V(true)}), 0);
    // The first two values describe the held 50 by 34 image, while ImageWidth stays 30 because the
    // target keeps its own pixels.
    EXPECT_EQ(exif(target, "-ExifImageWidth -ExifImageHeight -ImageWidth"), "50\n34\n30");
    EXPECT_EQ(seriousWarnings(target), seriousWarnings((kCameras / "Canon_40D.jpg").string()));
    // No file to open: the save's status, negated, and nothing made.
    const std::string missing = dir / "missing.jpg";
    EXPECT_EQ(gdi.getInt("CopyExifTo", {V(missing)}), -2);
    EXPECT_FALSE(fs::exists(missing));
    // The failed call must not leave a temporary file or a half-made target behind, under whatever
    // name.
    for (const auto& e : fs::directory_iterator(dir.path())) EXPECT_EQ(e.path().filename(), "target.jpg");
}

TEST(GdiProperties, CopyExifToLeavesTheFileAloneWhenNoJpegCanHoldTheItems) {
    TempDir dir("gdiprop");
    const std::string target = jpegWith(dir, "target.jpg", {item(0x010F, 2, text("Maker Co."))});
    const Bytes before = readFile(target);
    Object gdi("Pixmora.GDI");
    gdi.call("CreateFromFile", {V(jpegWith(dir, "source.jpg", {item(0x0110, 2, text("M1"))}))});
    // One text longer than the 64 KiB a JPEG's EXIF segment can carry.
    gdi.call("SetProperty", {V("EquipModel"), V(std::string(70000, 'M'))});
    // The failure comes back as a status and not as a raised error, and the target must still be
    // the same byte for byte.
    EXPECT_EQ(gdi.getInt("CopyExifTo", {V(target)}), -1);
    EXPECT_TRUE(readFile(target) == before) << "the file was replaced";
    EXPECT_FALSE(fs::exists(target + ".tmp"));
    // Items that fit are copied as ever.
    gdi.call("SetProperty", {V("EquipModel"), V("Model 7")});
    EXPECT_EQ(gdi.getInt("CopyExifTo", {V(target)}), 0);
    Object back("Pixmora.GDI");
    back.call("CreateFromFile", {V(target)});
    keysOf(back);
    EXPECT_EQ(prop(back, "EquipModel"), "Model 7");
    // The source has no maker item, so copying merges: EquipModel is added and the target's own
    // EquipMake stays.
    EXPECT_EQ(prop(back, "EquipMake"), "Maker Co.");
}

TEST(GdiProperties, ItemsKeptThroughEveryFormThatHoldsThem) {
    if (!fs::exists(kCameras) || !haveExiftool()) GTEST_SKIP() << "no corpus or exiftool";
    TempDir dir("gdiprop");
    const std::string source = (kCameras / "DSCN0010.jpg").string();
    const std::string tags = "-Make -Model -ExposureTime -FNumber -GPSLatitude -GPSLatitudeRef -GPSDateStamp";
    const std::string want = exif(source, tags);
    Object gdi("Pixmora.GDI");
    gdi.call("CreateFromFile", {V(source)});
    for (auto [mime, name] : {std::pair{"image/jpeg", "a.jpg"}, std::pair{"image/png", "a.png"}, std::pair{"image/tiff", "a.tif"}}) {
        SCOPED_TRACE(mime);
        const std::string file = dir / name;
        gdi.call("SaveToFile", {V(file), V(mime)});
        EXPECT_EQ(exif(file, tags), want);
        Object back("Pixmora.GDI");
        back.call("CreateFromFile", {V(file)});
        keysOf(back);
        // exiftool has judged the file above; from here the library must be able to read its own
        // output in each format.
        EXPECT_EQ(prop(back, "GpsLatitude"), "43");
        EXPECT_EQ(prop(back, "EquipModel"), "COOLPIX P6000");
        EXPECT_EQ(back.getInt("Width"), gdi.getInt("Width"));
    }
    // The thumbnail and the maker note go with the JPEG form, which exiftool
    // finds no more fault with than with the camera's own file.
    const std::string jpg = dir / "a.jpg";
    const std::string more = "-ThumbnailLength -MakerNoteVersion -ShutterCount -ISO";
    EXPECT_EQ(exif(jpg, more), exif(source, more));
    EXPECT_EQ(seriousWarnings(jpg), seriousWarnings(source));
}

// What exiftool finds in the EXIF directories and maker notes of the files,
// sorted by name: our writer orders directories its own way and puts the
// parts at other offsets, the interoperability directory is not carried, and
// texts of no length are not written.
std::string exifDump(const std::string& folder, const std::string& names) {
    // Both folders are dumped with the same names in the same order, so the two texts can be
    // compared whole. Quiet mode leaves out the lines naming each file, and a line ending in ": "
    // is a tag with an empty value, which is dropped.
    std::istringstream all(commandOutput("cd '" + folder + "' && exiftool -s -s -sort -q -q -EXIF:all -MakerNotes:all "
                                         "--InteropIFD:all --ThumbnailOffset --StripOffsets " + names, false));
    std::string kept;
    for (std::string line; std::getline(all, line);)
        if (line.size() < 2 || line.compare(line.size() - 2, 2, ": ") != 0) kept += line + "\n";
    return kept;
}

TEST(GdiProperties, CameraFilesSavedAgainKeepTheirExifAndMakerNotes) {
    if (!fs::exists(kCameras) || !haveExiftool()) GTEST_SKIP() << "no corpus or exiftool";
    TempDir dir("gdiprop");
    // The single quotes keep the shell from expanding the dollar signs, which are meant for
    // exiftool: the condition picks files with a maker, and the format prints one name per line.
    std::istringstream list(commandOutput("cd '" + kCameras.string() + "' && exiftool -q -q -if '$IFD0:Make' -p '$FileName' *.jpg", false));
    std::string names;
    for (std::string name; std::getline(list, name);) {
        if (name == "corrupted.jpg") continue;  // large; read in the tests above
        Object gdi("Pixmora.GDI");
        gdi.call("CreateFromFile", {V((kCameras / name).string())});
        gdi.call("SaveToFile", {V(dir / name), V("image/jpeg")});
        names += " '" + name + "'";
    }
    ASSERT_FALSE(names.empty());
    const std::string before = exifDump(kCameras.string(), names);
    // Two empty dumps would also be equal, so this makes sure there is something to compare.
    EXPECT_GT(std::count(before.begin(), before.end(), '\n'), 500);
    EXPECT_EQ(exifDump(dir.path().string(), names), before);
}

// What libtiff complains of while reading a file.
std::vector<std::string> tiffDiagnostics(const std::string& file) {
    // Diagnostics start with the name of the libtiff function, as in "TIFFReadDirectory: Warning",
    // while the ordinary heading of each directory starts with "TIFF Directory" and is left out.
    std::istringstream all(commandOutput("tiffinfo '" + file + "'"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(all, line);)
        if (line.rfind("TIFF", 0) == 0 && line.rfind("TIFF Directory", 0) != 0) lines.push_back(line);
    return lines;
}

TEST(GdiProperties, TiffFilesKeepTheirItemsAndWriteOnlyTheirOwnStructure) {
    const fs::path tiffs = fs::path(PIXMORA_CORPUS_DIR) / "tiff";
    if (!fs::exists(tiffs) || !haveExiftool() || commandOutput("command -v tiffinfo").empty())
        GTEST_SKIP() << "no corpus, exiftool or tiffinfo";
    TempDir dir("gdiprop");
    // A palette, tiles and old-style JPEG, and a file whose EXIF and GPS
    // directories hold every kind of value.
    for (const char* name : {"palette-1c-8b.tiff", "quad-tile.jpg.tiff", "custom_dir_EXIF_GPS.tiff"}) {
        SCOPED_TRACE(name);
        const std::string source = (tiffs / name).string();
        Object gdi("Pixmora.GDI");
        gdi.call("CreateFromFile", {V(source)});
        // A width of 0 means no picture was loaded, so there is nothing to save or compare. The
        // EXIF file must not end up here, since its saved copy is read again after the loop.
        if (gdi.getInt("Width") == 0) continue;
        const std::string file = dir / name;
        gdi.call("SaveToFile", {V(file), V("image/tiff")});
        // libtiff finds nothing in our file it did not find in the source.
        const std::vector<std::string> before = tiffDiagnostics(source);
        // The check goes one way only: the saved file may lose complaints the source had, but may
        // not gain any.
        for (const std::string& line : tiffDiagnostics(file))
            EXPECT_NE(std::find(before.begin(), before.end(), line), before.end()) << line;
        Object back("Pixmora.GDI");
        back.call("CreateFromFile", {V(file)});
        EXPECT_EQ(back.getInt("Width"), gdi.getInt("Width"));
        EXPECT_EQ(back.getInt("Height"), gdi.getInt("Height"));
    }
    const std::string source = (tiffs / "custom_dir_EXIF_GPS.tiff").string();
    const std::string tags = "-ExposureTime -FNumber -SpectralSensitivity -GPSLatitude -GPSAltitude -XResolution";
    EXPECT_EQ(exif(dir / "custom_dir_EXIF_GPS.tiff", tags), exif(source, tags));
    Object gdi("Pixmora.GDI");
    gdi.call("CreateFromFile", {V(source)});
    keysOf(gdi);
    EXPECT_NEAR(std::stod(prop(gdi, "ExifExposureTime")), 807.2739868, 1e-6);
    EXPECT_EQ(prop(gdi, "ImageWidth"), "1");
}

TEST(GdiProperties, ResizeCarriesItemsUnlessToldNot) {
    if (!fs::exists(kCameras)) GTEST_SKIP() << "no corpus";
    Object gdi("Pixmora.GDI");
    gdi.call("CreateFromFile", {V((kCameras / "Canon_40D.jpg").string())});
    keysOf(gdi);
    // The first call doubles as a probe: its message tells whether Resize exists, and when it
    // does, the image is already 40 by 30 with an emptied list.
    const std::string notBuilt = failure([&] { gdi.call("Resize", {V(40), V(30)}); });
    if (notBuilt == "Not implemented") GTEST_SKIP() << "Resize not built yet";
    EXPECT_EQ(prop(gdi, "EquipMake"), "");  // a new image: the list is made again
    keysOf(gdi);
    EXPECT_EQ(prop(gdi, "EquipMake"), "Canon");
    EXPECT_EQ(prop(gdi, "ExifExposureTime"), "0.00625");
    gdi.call("Resize", {V(20), V(15), V(false)});
    // The third argument was false, so the items are gone from the image itself and a fresh
    // listing finds none.
    EXPECT_TRUE(keysOf(gdi).empty());
}

TEST(GdiProperties, ResizeGSAddsTheSoftwareTagOnlyWhenGiven) {
    if (!fs::exists(kCameras)) GTEST_SKIP() << "no corpus";
    Object gdi("Pixmora.GDI");
    gdi.call("CreateFromFile", {V((kCameras / "Canon_40D.jpg").string())});
    gdi.call("ResizeGS");
    keysOf(gdi);
    EXPECT_EQ(prop(gdi, "EquipMake"), "Canon");
    EXPECT_EQ(prop(gdi, "SoftwareUsed"), "GIMP 2.4.5");  // the camera file's own
    // This works on the result of the first ResizeGS, so EquipMake must survive two resizes while
    // the given text replaces the camera file's software item.
    gdi.call("ResizeGS", {V(100), V(50), V("Pixmora thumbnails")});
    keysOf(gdi);
    EXPECT_EQ(prop(gdi, "SoftwareUsed"), "Pixmora thumbnails");
    EXPECT_EQ(prop(gdi, "EquipMake"), "Canon");
}

}  // namespace
