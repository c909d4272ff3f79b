/*
 * Turns a size, a rate and a bit depth into raw GStreamer caps that the caller owns. A video rate
 * first goes through rateFraction, since the framerate field needs a fraction. Both builders add
 * the format field only for a bit depth they know, so any other value leaves the layout open.
 */
#include "platform/media/GstFormats.h"

#include <cmath>

namespace media {

namespace {

// A frame rate as the fraction it stands for: frame times in 100 ns units
// cannot hold 15 or 29.97 exactly, and the file should say 15/1 and 30000/1001.
void rateFraction(double rate, gint& num, gint& den) {
    // A frame time of 666667 gives 14.9999925, which is within 15 * 1e-5 of 15, so the result is
    // 15/1.
    const double whole = std::round(rate);
    if (whole >= 1 && std::fabs(rate - whole) < whole * 1e-5) {
        num = static_cast<gint>(whole);
        den = 1;
        return;
    }
    // 333667 gives about 29.97: too far from 30 above, but 29.97 * 1.001 rounds to 30 and 30 /
    // 1.001 matches, so the result is 30000/1001.
    const double ntsc = std::round(rate * 1.001);
    if (ntsc >= 1 && std::fabs(rate - ntsc / 1.001) < ntsc * 1e-5) {
        num = static_cast<gint>(ntsc) * 1000;
        den = 1001;
        return;
    }
    // Reached by rates near neither form, such as 12.5 (25/2), and by 0, which the >= 1 tests keep
    // out of the branches above.
    gst_util_double_to_fraction(rate, &num, &den);
}

}  // namespace

GstCaps* rawVideoCaps(int width, int height, double rate, int bits) {
    gint num = 0, den = 1;
    rateFraction(rate, num, den);
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, width, "height", G_TYPE_INT, height,
                                        "framerate", gst_fraction_get_type(), num, den, nullptr);
    const char* format = bits == 24 ? "BGR" : bits == 32 ? "BGRx" : bits == 16 ? "RGB16" : nullptr;
    if (format) gst_caps_set_simple(caps, "format", G_TYPE_STRING, format, nullptr);
    return caps;
}

GstCaps* rawAudioCaps(int rate, int channels, int bits) {
    GstCaps* caps = gst_caps_new_simple("audio/x-raw", "rate", G_TYPE_INT, rate, "channels", G_TYPE_INT, channels,
                                        "layout", G_TYPE_STRING, "interleaved", nullptr);
    const char* format = bits == 8 ? "U8" : bits == 16 ? "S16LE" : nullptr;
    if (format) gst_caps_set_simple(caps, "format", G_TYPE_STRING, format, nullptr);
    return caps;
}

}  // namespace media
