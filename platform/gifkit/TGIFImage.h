// The GIF component: a list of frames, each a picture of its own with an
// interval and an optional transparent colour, written as a GIF87a/GIF89a file
// (with the looping extension for animations) and read back from one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/gdi/TBitmap.h"

namespace gifkit {

struct TGIFFrame {
    gdi::TBitmap picture;               // the frame's own copy; shown at (0, 0)
    std::uint16_t interval = 0;         // milliseconds before the next frame
    gdi::TColor transparentColor = -1;  // 00BBGGRR, -1 for none
};

class TGIFImage {
public:
    // Appends a frame holding a copy of the picture (a one-bit picture stays
    // one-bit); its transparent colour is the one the picture carries from a
    // GIF load. Returns the new frame's index.
    std::size_t add(const gdi::TBitmap& picture);

    std::vector<TGIFFrame>& frames() { return frames_; }
    const std::vector<TGIFFrame>& frames() const { return frames_; }

    // Whether an animation of several frames carries the looping extension.
    bool looping() const { return looping_; }
    void setLooping(bool on) { looping_ = on; }
    std::uint16_t repeatCount() const { return repeatCount_; }
    void setRepeatCount(std::uint16_t count) { repeatCount_ = count; }
    // The logical screen's background colour (00BBGGRR), -1 for none.
    gdi::TColor backgroundColor() const { return background_; }
    void setBackgroundColor(gdi::TColor color) { background_ = color; }

    // The GIF file. Frames of more than 8 bits per pixel are reduced to a
    // palette of their own; 1-, 2-, 4- and 8-bit frames keep theirs.
    // Throws ole::Error("Brak danych GIF do zapisu") when there is no frame,
    // ole::Error("GIF image is too large") for a frame wider or taller than 65535.
    std::vector<std::uint8_t> saveToBytes() const;
    // The same, written to a temporary file renamed over path once complete.
    void saveToFile(const std::string& path) const;

    // Replaces the frames by the GIF's first image: a two-colour image becomes
    // a one-bit bitmap with those two colours, any other a device bitmap; its
    // transparent colour is set on the frame and remembered by the picture.
    // On failure the frames stay as they were.
    void loadFromBytes(std::span<const std::uint8_t> bytes);
    // Throws ole::Error("Cannot open file <path>") when the file cannot be opened.
    void loadFromFile(const std::string& path);

private:
    std::vector<TGIFFrame> frames_;
    bool looping_ = false;
    std::uint16_t repeatCount_ = 1;
    gdi::TColor background_ = -1;
};

}  // namespace gifkit
