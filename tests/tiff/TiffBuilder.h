// Builds small TIFF files in memory for the tests: pixel data first, then the
// value arrays that do not fit in an entry, then the directory.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tifftest {

// Serialises a TIFF in one pass over data and entries gathered beforehand. Callers append pixel
// bytes with addData, hand the offsets it returns to add, and then call build, which works on a
// copy and so can be called again. The byte order in big is read only when numbers are written, so
// setting it before build is enough for the directory; pixel bytes go in as given. Entries keep
// the order of the add calls, unsorted. stripImage runs this whole sequence for the common case.
struct TiffBuilder {
    struct Entry {
        std::uint16_t tag, type;
        std::vector<std::uint32_t> values;
        std::uint32_t countOverride = 0;  // non-zero: the count written instead of values.size()
        bool rawValueField = false;       // values[0] is written as the value field itself
    };

    bool big = false;
    // The eight header bytes are reserved from the start, so an offset from addData is already a
    // position in the finished file; the first is 8.
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(8, 0);
    std::vector<Entry> entries;

    std::uint32_t addData(std::span<const std::uint8_t> data) {
        std::uint32_t at = static_cast<std::uint32_t>(bytes.size());
        bytes.insert(bytes.end(), data.begin(), data.end());
        // Keeps the next offset even. The pad byte is not part of the data, so the caller records
        // data.size() as the strip's length.
        if (bytes.size() % 2) bytes.push_back(0);
        return at;
    }
    TiffBuilder& add(std::uint16_t tag, std::uint16_t type, std::vector<std::uint32_t> values) {
        entries.push_back({tag, type, std::move(values)});
        return *this;
    }
    // A count of 0 reads as no override, and the entry then gets the count 1.
    TiffBuilder& addRaw(std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t field) {
        entries.push_back({tag, type, {field}, count, true});
        return *this;
    }

    static std::uint32_t typeSize(std::uint16_t type) { return type == 1 ? 1 : type == 3 ? 2 : 4; }

    // Writes the low size bytes of v: 0x1234 in two bytes gives 12 34 when big is set, else 34 12.
    void put(std::vector<std::uint8_t>& out, std::uint32_t v, std::uint32_t size) const {
        for (std::uint32_t i = 0; i < size; ++i)
            out.push_back(static_cast<std::uint8_t>(v >> (8 * (big ? size - 1 - i : i))));
    }
    void poke(std::size_t at, std::uint32_t v, std::uint32_t size) {
        std::vector<std::uint8_t> tmp;
        put(tmp, v, size);
        for (std::uint32_t i = 0; i < size; ++i) bytes[at + i] = tmp[i];
    }

    std::vector<std::uint8_t> build() {
        std::vector<std::uint8_t> out = bytes;
        out[0] = out[1] = big ? 'M' : 'I';
        std::vector<std::uint8_t> tmp;
        put(tmp, 42, 2);
        out[2] = tmp[0], out[3] = tmp[1];
        // Value arrays that do not fit in the 4-byte field.
        std::vector<std::uint32_t> fields;
        for (const Entry& e : entries) {
            std::uint32_t size = typeSize(e.type);
            if (e.rawValueField) {
                fields.push_back(e.values[0]);
                continue;
            }
            // Two 16-bit values still fit; the three of an RGB image take 6 bytes and go out of
            // line.
            if (size * e.values.size() <= 4) {
                std::vector<std::uint8_t> f;
                for (std::uint32_t v : e.values) put(f, v, size);
                f.resize(4, 0);
                // Packs the four bytes so that the later put of the field restores them in the
                // same order. A single 16-bit 3 in big-endian is 00 03 00 00, kept as 0x00030000:
                // short values sit at the front of the field.
                std::uint32_t field = big ? (std::uint32_t(f[0]) << 24 | f[1] << 16 | f[2] << 8 | f[3])
                                          : (std::uint32_t(f[3]) << 24 | f[2] << 16 | f[1] << 8 | f[0]);
                fields.push_back(field);
                continue;
            }
            fields.push_back(static_cast<std::uint32_t>(out.size()));
            for (std::uint32_t v : e.values) put(out, v, size);
            if (out.size() % 2) out.push_back(0);
        }
        // The directory's place is known only now, after the value arrays, so the header's bytes 4
        // to 7 are filled in afterwards.
        std::uint32_t dir = static_cast<std::uint32_t>(out.size());
        tmp.clear();
        put(tmp, dir, 4);
        std::copy(tmp.begin(), tmp.end(), out.begin() + 4);
        put(out, static_cast<std::uint32_t>(entries.size()), 2);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const Entry& e = entries[i];
            put(out, e.tag, 2);
            put(out, e.type, 2);
            put(out, e.countOverride ? e.countOverride : static_cast<std::uint32_t>(e.values.size()), 4);
            put(out, fields[i], 4);
        }
        // No further directory follows. These are the last four bytes of the file, and a test
        // overwrites them there.
        put(out, 0, 4);
        return out;
    }
};

// Directory entries of a plain strip image: rowsPerStrip rows per strip,
// strip data given in order.
inline std::vector<std::uint8_t> stripImage(std::uint32_t width, std::uint32_t height, std::vector<std::uint32_t> bitsPerSample,
                                            std::uint32_t photometric, std::uint32_t compression,
                                            std::uint32_t rowsPerStrip, const std::vector<std::vector<std::uint8_t>>& strips,
                                            bool predictor = false, std::vector<std::uint32_t> colourMap = {},
                                            bool big = false) {
    TiffBuilder b;
    b.big = big;
    std::vector<std::uint32_t> offsets, counts;
    for (const auto& s : strips) {
        offsets.push_back(b.addData(s));
        counts.push_back(static_cast<std::uint32_t>(s.size()));
    }
    b.add(256, 4, {width}).add(257, 4, {height}).add(258, 3, bitsPerSample).add(259, 3, {compression});
    b.add(262, 3, {photometric}).add(273, 4, offsets);
    b.add(277, 3, {static_cast<std::uint32_t>(bitsPerSample.size())}).add(278, 4, {rowsPerStrip}).add(279, 4, counts);
    if (predictor) b.add(317, 3, {2});
    if (!colourMap.empty()) b.add(320, 3, colourMap);
    return b.build();
}

}  // namespace tifftest
