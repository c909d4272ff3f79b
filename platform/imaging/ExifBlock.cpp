/*
 * Turns a TIFF-structured metadata block into a flat item list and back. Reading walks the main
 * directory, follows the offsets it yields to the EXIF, GPS and thumbnail directories, and funnels
 * the accepted values through one add step that shares an id set and a byte budget. Writing sorts
 * items into directories by id, lays the directories out one after another in a growing buffer,
 * and patches offset fields once their targets' places are known. Buffer positions are therefore
 * kept as indexes, and bytes already written never move. The TIFF path appends new directories
 * behind the existing file and switches the header over last.
 */
#include "platform/imaging/ExifBlock.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_set>
#include <utility>

namespace imaging {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t kExifPointer = 0x8769;
constexpr std::uint16_t kGpsPointer = 0x8825;
constexpr std::uint16_t kInteropPointer = 0xA005;
constexpr std::uint16_t kThumbnailOffset = 0x0201;
constexpr std::uint16_t kThumbnailLength = 0x0202;
constexpr std::uint32_t kMakerNote = 0x927C;
constexpr std::uint16_t kStripOffsets = 0x0111;
constexpr std::uint16_t kStripByteCounts = 0x0117;
constexpr std::uint32_t kThumbnailCompression = 0x5023;

// What one block may hand out: more items or value bytes than any camera
// writes, few enough that a hostile block cannot make us hoard memory.
constexpr std::size_t kMaxItems = 4096;
// 64 shifted left by 20 is 67,108,864 bytes, counted over all items of one read together.
constexpr std::size_t kMaxValueBytes = std::size_t(64) << 20;
// A maker note is put back at its place only inside what a JPEG segment holds.
constexpr std::uint64_t kMaxPlacedEnd = 0xFFFF;

// The thumbnail directory's tags and the library's ids for them.
constexpr std::array<std::pair<std::uint16_t, std::uint32_t>, 28> kThumbnailIds = {{
    {0x0100, 0x5020}, {0x0101, 0x5021}, {0x0102, 0x5022}, {0x0103, 0x5023}, {0x0106, 0x5024},
    {0x010E, 0x5025}, {0x010F, 0x5026}, {0x0110, 0x5027}, {0x0111, 0x5028}, {0x0112, 0x5029},
    {0x0115, 0x502A}, {0x0116, 0x502B}, {0x0117, 0x502C}, {0x011A, 0x502D}, {0x011B, 0x502E},
    {0x011C, 0x502F}, {0x0128, 0x5030}, {0x012D, 0x5031}, {0x0131, 0x5032}, {0x0132, 0x5033},
    {0x013B, 0x5034}, {0x013E, 0x5035}, {0x013F, 0x5036}, {0x0211, 0x5037}, {0x0212, 0x5038},
    {0x0213, 0x5039}, {0x0214, 0x503A}, {0x8298, 0x503B},
}};

// Tags missing from the table give nothing, and the reader then drops the entry. 0x0201 and 0x0202
// are missing on purpose of use: they steer the thumbnail lookup and do not become items.
std::optional<std::uint32_t> thumbnailIdOf(std::uint16_t tag) {
    for (auto [t, id] : kThumbnailIds)
        if (t == tag) return id;
    return std::nullopt;
}

// The same table read backwards, so both columns must stay free of duplicates for a tag to survive
// a round trip: 0x0103 becomes 0x5023 and comes back as 0x0103.
std::optional<std::uint16_t> thumbnailTagOf(std::uint32_t id) {
    for (auto [t, i] : kThumbnailIds)
        if (i == id) return t;
    return std::nullopt;
}

// The byte-swapping unit of a type: values are swapped unit by unit.
std::size_t swapUnit(std::uint16_t type) {
    // Types 5 and 10 take 8 bytes per value but are pairs of 4-byte integers, so their unit is 4.
    // Swapping 8 bytes at once would exchange numerator and denominator.
    switch (type) {
        case 3: case 8: return 2;
        case 4: case 5: case 9: case 10: case 11: return 4;
        case 12: return 8;
        default: return 1;
    }
}

// Walks one block and collects its items. An instance serves a single read, since the items are
// moved out at the end and the visited and id sets are not cleared. The view must outlive the
// call.
class Reader {
public:
    Reader(std::span<const std::uint8_t> b, ExifReadOptions options) : b_(b), options_(options) {}

    std::vector<PropertyItem> read() {
        // The header takes 8 bytes: the byte-order mark, the number 42 and the main directory's
        // offset. The byte order has to be settled before the first u16 or u32 call, because both
        // depend on big_.
        if (b_.size() < 8) return {};
        if (b_[0] == 'I' && b_[1] == 'I') big_ = false;
        else if (b_[0] == 'M' && b_[1] == 'M') big_ = true;
        else return {};
        if (u16(2) != 42) return {};
        Pointers main = directory(u32(4), Kind::Main);
        // The order of these calls fixes the order of the items, and also which directory wins
        // when an id turns up in two of them.
        if (main.exif) directory(*main.exif, Kind::Exif);
        if (main.gps) directory(*main.gps, Kind::Gps);
        if (options_.thumbnailDirectory && main.next) {
            Pointers thumb = directory(*main.next, Kind::Thumbnail);
            // An offset and length pair for a JPEG is preferred; the strip pair is used only when
            // one half of the first is absent or malformed.
            if (thumb.thumbnailAt && thumb.thumbnailLength) addThumbnail(*thumb.thumbnailAt, *thumb.thumbnailLength);
            else if (thumb.stripAt && thumb.stripLength) addThumbnail(*thumb.stripAt, *thumb.stripLength);
        }
        return std::move(items_);
    }

private:
    enum class Kind { Main, Exif, Gps, Thumbnail };
    // What a directory says about other places in the block. A member stays empty when its entry
    // is absent or is not a single integer.
    struct Pointers {
        std::optional<std::uint32_t> exif, gps, next, thumbnailAt, thumbnailLength, stripAt, stripLength;
    };

    // Written as a subtraction after the first test so that a huge n cannot wrap the sum. A
    // zero-length range right at the block's end is accepted.
    bool has(std::uint64_t at, std::uint64_t n) const { return at <= b_.size() && n <= b_.size() - at; }
    // Unchecked, like u32: the caller must have established with has, or through the clamped entry
    // count, that the bytes exist.
    std::uint16_t u16(std::size_t at) const {
        return big_ ? std::uint16_t(b_[at] << 8 | b_[at + 1]) : std::uint16_t(b_[at] | b_[at + 1] << 8);
    }
    std::uint32_t u32(std::size_t at) const {
        return big_ ? std::uint32_t(b_[at]) << 24 | std::uint32_t(b_[at + 1]) << 16 | std::uint32_t(b_[at + 2]) << 8 | b_[at + 3]
                    : std::uint32_t(b_[at + 3]) << 24 | std::uint32_t(b_[at + 2]) << 16 | std::uint32_t(b_[at + 1]) << 8 | b_[at];
    }

    // A single LONG (or the IFD type) holding an offset or a length.
    std::optional<std::uint32_t> single(std::uint16_t type, std::uint32_t count, std::size_t field) const {
        if (count != 1) return std::nullopt;
        if (type == 4 || type == 13) return u32(field);
        // A 2-byte value sits in the first two bytes of the 4-byte field in either byte order, so
        // it is read from the field's start rather than as part of a u32.
        if (type == 3) return u16(field);
        return std::nullopt;
    }

    Pointers directory(std::uint32_t at, Kind kind) {
        Pointers found;
        // Each offset is read once, which ends loops such as a directory naming itself as the next
        // one. The test for two bytes also keeps the subtraction below from going under zero.
        if (!visited_.insert(at).second || !has(at, 2)) return found;
        std::size_t count = u16(at);
        // Cuts the stated count to what fits: in a 100-byte block with the directory at 8, a count
        // of 50 becomes (100 - 8 - 2) / 12 = 7. Thanks to this, entry can read its 12 bytes
        // without further checks.
        count = std::min<std::size_t>(count, (b_.size() - at - 2) / 12);
        for (std::size_t e = 0; e < count; ++e) entry(at + 2 + 12 * e, kind, found);
        const std::uint64_t nextAt = std::uint64_t(at) + 2 + 12 * std::uint64_t(count);
        if (has(nextAt, 4) && u32(nextAt) != 0) found.next = u32(nextAt);
        return found;
    }

    // Handles one 12-byte entry: tag at 0, type at 2, count at 4, value field at 8. Pointers are
    // noted first, before the filters below can return, so a thumbnail offset is found although
    // its tag maps to no item.
    void entry(std::size_t at, Kind kind, Pointers& found) {
        const std::uint16_t tag = u16(at);
        const std::uint16_t type = u16(at + 2);
        const std::uint32_t count = u32(at + 4);
        if (kind == Kind::Main && tag == kExifPointer) found.exif = single(type, count, at + 8);
        if (kind == Kind::Main && tag == kGpsPointer) found.gps = single(type, count, at + 8);
        if (kind == Kind::Thumbnail) {
            if (tag == kThumbnailOffset) found.thumbnailAt = single(type, count, at + 8);
            if (tag == kThumbnailLength) found.thumbnailLength = single(type, count, at + 8);
            if (tag == kStripOffsets) found.stripAt = single(type, count, at + 8);
            if (tag == kStripByteCounts) found.stripLength = single(type, count, at + 8);
        }
        std::uint32_t id = tag;
        if (kind == Kind::Gps && tag > 0x1F) return;  // not a GPS tag: its id would mean something else
        if (kind != Kind::Thumbnail && tag >= 0x5000 && tag <= 0x5FFF) return;  // the library's own ids
        if (kind == Kind::Thumbnail) {
            const auto mapped = thumbnailIdOf(tag);
            if (!mapped) return;
            id = *mapped;
        }
        const std::size_t size = tagTypeSize(type);
        if (size == 0) return;
        // Computed in 64 bits, since a 32-bit count times 8 can exceed 32 bits.
        const std::uint64_t total = std::uint64_t(count) * size;
        // Values of up to 4 bytes lie in the field itself, longer ones at the offset it holds. Two
        // shorts (4 bytes) are inline; one rational (8 bytes) is not. A count of 0 yields an item
        // with an empty value.
        const std::uint64_t valueAt = total > 4 ? u32(at + 8) : at + 8;
        if (!has(valueAt, total)) return;
        add(id, type, valueAt, std::size_t(total));
    }

    // The single gate into the item list, also used for the thumbnail's bytes. The caller must
    // have checked that the range lies in the block.
    void add(std::uint32_t id, std::uint16_t type, std::uint64_t at, std::size_t length) {
        // valueBytes_ never exceeds the limit, so the subtraction cannot wrap. This comes before
        // the id is recorded: an item refused for its size does not block a later, smaller one
        // with the same id.
        if (items_.size() >= kMaxItems || length > kMaxValueBytes - valueBytes_) return;
        if (!ids_.insert(id).second) return;  // the first of a repeated id counts
        PropertyItem item{id, type, Bytes(b_.begin() + std::ptrdiff_t(at), b_.begin() + std::ptrdiff_t(at + length))};
        // The offset is kept only for a block read with its thumbnail directory; writeExifBlock
        // uses it to put the note back in place.
        if (id == kMakerNote && options_.thumbnailDirectory) item.blockOffset = std::uint32_t(at);
        // The writer copies value bytes unchanged under a little-endian header, so they are turned
        // round here. The big-endian rational 00 00 00 01 00 00 00 02 becomes 01 00 00 00 02 00 00
        // 00. A trailing partial unit would be left alone.
        if (big_)
            if (const std::size_t unit = swapUnit(type); unit > 1)
                for (std::size_t i = 0; i + unit <= item.value.size(); i += unit)
                    std::reverse(item.value.begin() + std::ptrdiff_t(i), item.value.begin() + std::ptrdiff_t(i + unit));
        valueBytes_ += length;
        items_.push_back(std::move(item));
    }

    void addThumbnail(std::uint32_t at, std::uint32_t length) {
        // The id 0x501B cannot be taken already: directory entries in the 0x5000 range are
        // skipped, and the thumbnail table does not map to it.
        if (has(at, length)) add(PropertyTagThumbnailData, PropertyTagTypeByte, at, length);
    }

    std::span<const std::uint8_t> b_;
    ExifReadOptions options_;
    bool big_ = false;
    std::vector<PropertyItem> items_;
    std::unordered_set<std::uint32_t> ids_;
    std::unordered_set<std::uint32_t> visited_;
    std::size_t valueBytes_ = 0;
};

// ---- writing

enum class Dir { None, Main, Exif, Gps, Thumbnail };

// The tags of the EXIF directory (EXIF 2.32); neighbours of theirs such as
// the TIFF/EP and XP tags belong to the main directory.
bool isExifTag(std::uint32_t id) {
    // Both ends of a range belong to it; a single tag is a range with equal ends.
    constexpr std::pair<std::uint32_t, std::uint32_t> kRanges[] = {
        {0x829A, 0x829A}, {0x829D, 0x829D}, {0x8822, 0x8822}, {0x8824, 0x8824}, {0x8827, 0x8828},
        {0x8830, 0x8835}, {0x9000, 0x9000}, {0x9003, 0x9004}, {0x9010, 0x9012}, {0x9101, 0x9102},
        {0x9201, 0x920A}, {0x9214, 0x9214}, {0x927C, 0x927C}, {0x9286, 0x9286}, {0x9290, 0x9292},
        {0x9400, 0x9405}, {0xA000, 0xA005}, {0xA20B, 0xA20C}, {0xA20E, 0xA210}, {0xA214, 0xA215},
        {0xA217, 0xA217}, {0xA300, 0xA302}, {0xA401, 0xA40C}, {0xA420, 0xA420}, {0xA430, 0xA43C},
        {0xA460, 0xA462}, {0xA500, 0xA500},
    };
    return std::any_of(std::begin(kRanges), std::end(kRanges),
                       [id](const auto& r) { return id >= r.first && id <= r.second; });
}

// Chooses the directory from the id alone. The order of the tests matters: the excluded ids come
// first because some would match later tests, as 0x5028 is in the thumbnail table and 0xA005 in an
// EXIF range. Thus 0x0002 goes to GPS, 0x5023 to the thumbnail, 0x829A to EXIF and 0x0110 to the
// main directory.
Dir directoryOf(std::uint32_t id) {
    switch (id) {
        // Offsets into the file they came from, and the directory pointers
        // that are made anew.
        case 0x0111: case 0x0117: case 0x0120: case 0x0121: case 0x0144: case 0x0145: case 0x014A:
        case kThumbnailOffset: case kThumbnailLength: case kExifPointer: case kGpsPointer: case kInteropPointer:
        case 0x5028: case 0x502C:
        case 0xEA1C:  // padding
            return Dir::None;
        default: break;
    }
    if (id <= 0x1F) return Dir::Gps;
    if (thumbnailTagOf(id)) return Dir::Thumbnail;
    if (id >= 0x5000 && id <= 0x5FFF) return Dir::None;  // the library's own items
    if (isExifTag(id)) return Dir::Exif;
    return id > 0xFFFF ? Dir::None : Dir::Main;
}

// One directory entry waiting to be laid out, its value bytes in the little-endian order of the
// output.
struct Entry {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    Bytes bytes;
    bool raw = false;  // bytes are the value field as found, an offset left as it is
};

void put16(Bytes& out, std::uint16_t v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}
void put32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}
// Overwrites four bytes that must already exist; used to fill in offsets after the fact.
void set32(Bytes& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

std::optional<Entry> entryOf(std::uint16_t tag, const PropertyItem& item) {
    const std::size_t size = tagTypeSize(item.type);
    if (size == 0) return std::nullopt;
    // Only whole values are written: 10 bytes of an 8-byte type give a count of 1 and the last 2
    // bytes are dropped. An item with less than one value gives no entry.
    const std::size_t count = item.value.size() / size;
    if (count == 0 || count > 0xFFFFFFFFu) return std::nullopt;
    return Entry{tag, item.type, std::uint32_t(count), Bytes(item.value.begin(), item.value.begin() + std::ptrdiff_t(count * size))};
}

// Four zero bytes, short enough to lie in the value field itself, which the caller overwrites
// through set32 once the target's place is known.
Entry pointerEntry(std::uint16_t tag) { return Entry{tag, PropertyTagTypeLong, 1, Bytes(4, 0)}; }

// Writes one directory and its values; gives the places of each entry's
// value field (by tag) and of the next-directory field.
struct Written {
    std::vector<std::pair<std::uint16_t, std::size_t>> fields;
    std::size_t next;
    std::size_t fieldOf(std::uint16_t tag) const {
        for (auto [t, at] : fields)
            if (t == tag) return at;
        // 0 can stand for "not found" because the header occupies that place. Callers ask for tags
        // they have just added, as a write at 0 would destroy the byte-order mark.
        return 0;
    }
};

// Appends at the end of the buffer, in two passes: the entries with offsets worked out in advance,
// then the long values those offsets name. Both passes must use the same order and the same test
// for what is stored outside, or the offsets go astray.
Written putDirectory(Bytes& out, std::vector<Entry> entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    if (out.size() % 2) out.push_back(0);
    Written w;
    const std::size_t start = out.size();
    // Where the first long value will land, just past the count, the entries and the
    // next-directory field. With start 8 and two entries that is 8 + 2 + 24 + 4 = 38, even because
    // start is even.
    std::size_t data = start + 2 + 12 * entries.size() + 4;
    put16(out, std::uint16_t(entries.size()));
    for (const Entry& e : entries) {
        put16(out, e.tag);
        put16(out, e.type);
        put32(out, e.count);
        w.fields.emplace_back(e.tag, out.size());
        if (e.raw) {
            // Copies exactly 4 bytes, so a raw entry must hold at least that many.
            out.insert(out.end(), e.bytes.begin(), e.bytes.begin() + 4);
        } else if (e.bytes.size() <= 4) {
            out.insert(out.end(), e.bytes.begin(), e.bytes.end());
            // Short values are padded with zeros behind them, so the short 6 is stored as 06 00 00
            // 00.
            out.resize(out.size() + 4 - e.bytes.size(), 0);
        } else {
            put32(out, std::uint32_t(data));
            // An odd length counts one more for its padding byte, keeping the next value on an
            // even offset: 5 bytes at 38 put the next value at 44.
            data += e.bytes.size() + e.bytes.size() % 2;
        }
    }
    w.next = out.size();
    // Zero ends the chain of directories; only a thumbnail directory replaces it later.
    put32(out, 0);
    for (const Entry& e : entries)
        if (!e.raw && e.bytes.size() > 4) {
            out.insert(out.end(), e.bytes.begin(), e.bytes.end());
            if (out.size() % 2) out.push_back(0);
        }
    return w;
}

}  // namespace

std::size_t tagTypeSize(std::uint16_t type) {
    switch (type) {
        case 1: case 2: case 6: case 7: return 1;
        case 3: case 8: return 2;
        case 4: case 9: case 11: case 13: return 4;
        case 5: case 10: case 12: return 8;
        default: return 0;
    }
}

std::vector<PropertyItem> readExifBlock(std::span<const std::uint8_t> block, ExifReadOptions options) {
    return Reader(block, options).read();
}

namespace {

// Appends the directories holding `items` to `out` (whose first 8 bytes are a
// little-endian TIFF header) and gives the main directory's offset, or 0 when
// there is nothing to write. `kept` are main-directory entries that stay as
// they are; an item of the same tag gives way to them.
std::uint32_t appendDirectories(Bytes& out, const std::vector<PropertyItem>& items, std::vector<Entry> kept,
                                bool withThumbnail, const PropertyItem* placed = nullptr) {
    // kept goes in first, so the first keptCount entries of main are exactly the ones carried
    // over.
    std::vector<Entry> main = std::move(kept), exif, gps, thumb;
    const std::size_t keptCount = main.size();
    const PropertyItem* thumbnail = nullptr;
    for (const PropertyItem& item : items) {
        if (item.id == PropertyTagThumbnailData) {
            if (!item.value.empty() && withThumbnail) thumbnail = &item;
            continue;
        }
        const Dir dir = directoryOf(item.id);
        // An id above 0xFFFF would be cut short here, but its directory is None and the tag goes
        // unused.
        const std::uint16_t tag = dir == Dir::Thumbnail ? *thumbnailTagOf(item.id) : std::uint16_t(item.id);
        if (dir == Dir::Main &&
            std::any_of(main.begin(), main.begin() + std::ptrdiff_t(keptCount), [tag](const Entry& e) { return e.tag == tag; }))
            continue;
        std::optional<Entry> e = dir == Dir::None ? std::nullopt : entryOf(tag, item);
        if (!e) continue;
        // Compared by address, so placed must point into this very items vector, not at a copy.
        if (&item == placed) {  // already in the block: the entry points to it
            e->bytes = {std::uint8_t(placed->blockOffset), std::uint8_t(placed->blockOffset >> 8),
                        std::uint8_t(placed->blockOffset >> 16), std::uint8_t(placed->blockOffset >> 24)};
            e->raw = true;
        }
        (dir == Dir::Main ? main : dir == Dir::Exif ? exif : dir == Dir::Gps ? gps : thumb).push_back(std::move(*e));
    }
    if (!exif.empty()) main.push_back(pointerEntry(kExifPointer));
    if (!gps.empty()) main.push_back(pointerEntry(kGpsPointer));
    // Tested after the pointers are added, so EXIF or GPS items alone are enough to write a block,
    // while kept entries alone are not. Thumbnail tags without the thumbnail's bytes do not count
    // either.
    if (main.size() == keptCount && !thumbnail) return 0;

    // Padding before the offset is taken matters here and for the directories below: putDirectory
    // would otherwise insert the byte itself and start one past the recorded place.
    if (out.size() % 2) out.push_back(0);
    const auto mainAt = std::uint32_t(out.size());
    const Written w0 = putDirectory(out, std::move(main));
    if (!exif.empty()) {
        if (out.size() % 2) out.push_back(0);
        set32(out, w0.fieldOf(kExifPointer), std::uint32_t(out.size()));
        putDirectory(out, std::move(exif));
    }
    if (!gps.empty()) {
        if (out.size() % 2) out.push_back(0);
        set32(out, w0.fieldOf(kGpsPointer), std::uint32_t(out.size()));
        putDirectory(out, std::move(gps));
    }
    if (thumbnail) {
        // A JPEG thumbnail, or the one strip of an uncompressed one.
        const bool strip = std::any_of(items.begin(), items.end(), [](const PropertyItem& i) {
            return i.id == kThumbnailCompression && i.value.size() >= 2 && i.value[0] == 1 && i.value[1] == 0;
        });
        const std::uint16_t offsetTag = strip ? kStripOffsets : kThumbnailOffset;
        const std::uint16_t lengthTag = strip ? kStripByteCounts : kThumbnailLength;
        thumb.push_back(pointerEntry(offsetTag));
        thumb.push_back(pointerEntry(lengthTag));
        if (out.size() % 2) out.push_back(0);
        set32(out, w0.next, std::uint32_t(out.size()));
        const Written w1 = putDirectory(out, std::move(thumb));
        // The thumbnail's bytes are appended right after its directory and values, so the buffer's
        // present end is their offset. It must be read before the insertion.
        set32(out, w1.fieldOf(offsetTag), std::uint32_t(out.size()));
        set32(out, w1.fieldOf(lengthTag), std::uint32_t(thumbnail->value.size()));
        out.insert(out.end(), thumbnail->value.begin(), thumbnail->value.end());
    }
    return mainAt;
}

}  // namespace

std::vector<std::uint8_t> writeExifBlock(const std::vector<PropertyItem>& items, bool withThumbnail) {
    // Byte-order mark, 42 and four zero bytes that receive the main directory's offset at the end.
    Bytes out = {'I', 'I', 42, 0, 0, 0, 0, 0};
    // A maker note goes back where it stood, before the directories, so the
    // offsets inside it still point at its own parts.
    const PropertyItem* placed = nullptr;
    // An offset below 8 would fall on the header, and a value of 4 bytes or less belongs in the
    // entry's own field. If several items qualify, the last is placed.
    for (const PropertyItem& item : items)
        if (item.id == kMakerNote && item.blockOffset >= out.size() &&
            item.value.size() > 4 && std::uint64_t(item.blockOffset) + item.value.size() <= kMaxPlacedEnd &&
            tagTypeSize(item.type) == 1)
            placed = &item;
    if (placed) {
        // A 1000-byte note read at 500 leaves zeros from 8 to 499, fills 500 to 1499, and after 16
        // more zeros the directories start at 1516.
        out.resize(placed->blockOffset, 0);
        out.insert(out.end(), placed->value.begin(), placed->value.end());
        // Some cameras point a few bytes past their note's stated end, at
        // what followed it in their file: zeros, as they wrote.
        out.resize(out.size() + 16, 0);
    }
    const std::uint32_t mainAt = appendDirectories(out, items, {}, withThumbnail, placed);
    if (mainAt == 0) return {};
    set32(out, 4, mainAt);
    return out;
}

bool addToTiffFile(const std::vector<PropertyItem>& items, std::vector<std::uint8_t>& file) {
    // Only our own encoder's files come here: little-endian, one page.
    if (file.size() < 8 || file[0] != 'I' || file[1] != 'I' || file[2] != 42 || file[3] != 0) return false;
    auto u16 = [&](std::size_t at) { return std::uint16_t(file[at] | file[at + 1] << 8); };
    auto u32 = [&](std::size_t at) {
        return std::uint32_t(file[at]) | std::uint32_t(file[at + 1]) << 8 | std::uint32_t(file[at + 2]) << 16 |
               std::uint32_t(file[at + 3]) << 24;
    };
    const std::uint32_t at = u32(4);
    if (std::uint64_t(at) + 2 > file.size()) return false;
    const std::size_t count = u16(at);
    // Covers the count, the entries and the next-directory field, so the entry reads below stay
    // inside the file.
    if (std::uint64_t(at) + 2 + 12 * std::uint64_t(count) + 4 > file.size()) return false;
    // How the picture is stored is the file's own: such tags of the items
    // (another file's strips, tiles, palette, samples) are never written.
    // Orientation and the other descriptive tags of the file give way to
    // the items.
    auto structural = [](std::uint32_t tag) {
        return (tag >= 0x0100 && tag <= 0x0103) || tag == 0x0106 || tag == 0x0107 || tag == 0x010A ||
               (tag >= 0x0111 && tag <= 0x0117 && tag != 0x0112) || tag == 0x011C || tag == 0x0124 || tag == 0x0125 ||
               tag == 0x013D || tag == 0x0140 || (tag >= 0x0142 && tag <= 0x0145) || tag == 0x014A || tag == 0x015B ||
               (tag >= 0x0152 && tag <= 0x0155) || (tag >= 0x0200 && tag <= 0x0214);
    };
    std::vector<PropertyItem> descriptive;
    for (const PropertyItem& item : items)
        if (!structural(item.id)) descriptive.push_back(item);
    std::vector<Entry> kept;
    for (std::size_t e = 0; e < count; ++e) {
        const std::size_t p = at + 2 + 12 * e;
        const std::uint16_t tag = u16(p);
        // A file entry is dropped only for an item that would itself go to the main directory.
        const bool described = std::any_of(descriptive.begin(), descriptive.end(), [tag](const PropertyItem& i) {
            return i.id == tag && directoryOf(i.id) == Dir::Main;
        });
        if (described) continue;
        // Kept raw: the field is copied whether it holds a value or an offset, and an offset stays
        // right because the old file remains unmoved at the front of the new one.
        kept.push_back(Entry{tag, u16(p + 2), u32(p + 4), Bytes(file.begin() + std::ptrdiff_t(p + 8), file.begin() + std::ptrdiff_t(p + 12)), true});
    }
    // Work happens on a copy, which replaces the file only after the last test, so a false return
    // leaves it untouched. The limit below is what a 32-bit offset can address.
    Bytes out = file;
    const std::uint32_t mainAt = appendDirectories(out, descriptive, std::move(kept), false);
    if (mainAt == 0 || out.size() > 0xFFFFFFFFu) return false;
    set32(out, 4, mainAt);
    file = std::move(out);
    return true;
}

}  // namespace imaging
