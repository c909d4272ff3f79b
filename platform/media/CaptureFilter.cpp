/*
 * Describes one capture device, real or simulated, by its current format and builds the GStreamer
 * source that delivers it. The constructor picks a starting format, setFormat replaces it after
 * accepts has checked the request, and createSource reads it to make a bin with one src pad.
 * Without a GstDevice the source is a test generator. A positive lostAfter_ adds a pad probe that
 * cuts the stream off and posts a message, as if the device had been unplugged.
 */
#include "platform/media/CaptureFilter.h"

#include <gst/gst.h>

#include <cmath>
#include <cstdlib>

#include "platform/media/GstFormats.h"

namespace media {
namespace {

// What a device delivers until it is told otherwise. A test camera starts
// where many webcams do.
constexpr int kDefaultWidth = 640, kDefaultHeight = 480, kDefaultBits = 24;
constexpr double kDefaultRate = 30.0;
constexpr int kDefaultSampleRate = 44100, kDefaultChannels = 2, kDefaultSampleBits = 16;

// Limits of what can be recorded into an AVI file here.
constexpr int kMinSide = 16, kMaxSide = 4096;
constexpr double kMinRate = 1.0, kMaxRate = 120.0;
constexpr std::uint32_t kMinSampleRate = 1000, kMaxSampleRate = 96000;

// Frame time is in units of 100 ns: 30 frames per second gives 10000000 / 30, rounded to 333333.
// Any depth other than 32 is labelled RGB24, so callers pass 24 or 32.
AM_MEDIA_TYPE videoType(int width, int height, int bits, double rate) {
    AM_MEDIA_TYPE t;
    t.majortype = MajorType::Video;
    t.subtype = bits == 32 ? SubType::RGB32 : SubType::RGB24;
    t.bFixedSizeSamples = true;
    t.formattype = FormatType::VideoInfo;
    t.video.AvgTimePerFrame = std::llround(10000000.0 / rate);
    t.video.bmiHeader.biWidth = width;
    t.video.bmiHeader.biHeight = height;
    t.video.bmiHeader.biBitCount = static_cast<std::uint16_t>(bits);
    t.video.bmiHeader.biSizeImage = static_cast<std::uint32_t>(width * height * (bits / 8));
    return t;
}

// The last two fields are derived: 2 channels of 16 bits make a block of 4 bytes, and at 44100
// samples per second that is 176400 bytes per second.
AM_MEDIA_TYPE audioType(int rate, int channels, int bits) {
    AM_MEDIA_TYPE t;
    t.majortype = MajorType::Audio;
    t.subtype = SubType::PCM;
    t.bFixedSizeSamples = true;
    t.formattype = FormatType::WaveFormatEx;
    t.audio.wFormatTag = WAVE_FORMAT_PCM;
    t.audio.nChannels = static_cast<std::uint16_t>(channels);
    t.audio.nSamplesPerSec = static_cast<std::uint32_t>(rate);
    t.audio.wBitsPerSample = static_cast<std::uint16_t>(bits);
    t.audio.nBlockAlign = static_cast<std::uint16_t>(channels * bits / 8);
    t.audio.nAvgBytesPerSec = t.audio.nBlockAlign * t.audio.nSamplesPerSec;
    return t;
}

// The device's own video format nearest to the default, as it will arrive
// after conversion to RGB.
AM_MEDIA_TYPE nearestVideoFormat(GstCaps* caps) {
    if (caps)
        for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
            const GstStructure* s = gst_caps_get_structure(caps, i);
            // Compressed formats such as image/jpeg are passed over.
            if (!gst_structure_has_name(s, "video/x-raw")) continue;
            // The structure belongs to the caps and must not be changed, so the choice is made on
            // a copy.
            GstStructure* f = gst_structure_copy(s);
            // A range that includes 640 settles on 640; a list of 320 and 1280 settles on 320, the
            // closer one. Each field is settled within this one structure, so the result is a
            // combination it offers.
            gst_structure_fixate_field_nearest_int(f, "width", kDefaultWidth);
            gst_structure_fixate_field_nearest_int(f, "height", kDefaultHeight);
            gst_structure_fixate_field_nearest_fraction(f, "framerate", 30, 1);
            int w = 0, h = 0, num = 0, den = 0;
            // A fraction of 0/1 stands for a variable rate. It has no frame time and would divide
            // by zero in videoType, so the next structure is tried.
            const bool ok = gst_structure_get_int(f, "width", &w) && gst_structure_get_int(f, "height", &h) &&
                            gst_structure_get_fraction(f, "framerate", &num, &den) && num > 0 && den > 0;
            gst_structure_free(f);
            // The first usable structure wins, so the device's own order decides between several.
            if (ok) return videoType(w, h, kDefaultBits, static_cast<double>(num) / den);
        }
    return videoType(kDefaultWidth, kDefaultHeight, kDefaultBits, kDefaultRate);
}

// State of one simulated loss, made by createSource and freed with the probe. source is the bin
// that holds the probed pad and is not owned. firstUs is the time the limit counts from, -1 until
// the first buffer.
struct LossWatch {
    GstElement* source;
    gint64 limitUs;
    gint64 firstUs = -1;
    bool lost = false;
};

// A test device's loss: from limit on, nothing more comes out, and the graph
// hears of it once.
// The time is the stream's (the buffer's time stamp), so that a loss after
// one second leaves one second of frames however slowly the stream started.
GstPadProbeReturn watchForLoss(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto* watch = static_cast<LossWatch*>(data);
    if (watch->lost) return GST_PAD_PROBE_DROP;
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    gint64 now = g_get_monotonic_time();
    if (buffer && GST_BUFFER_PTS_IS_VALID(buffer)) {
        now = static_cast<gint64>(GST_BUFFER_PTS(buffer) / GST_USECOND);
        // With time stamps the count starts at stream time 0 and not at the first buffer. For a
        // limit of 1000000 a frame stamped 0.966 s passes, and one stamped 1.0 s is dropped and
        // posts the message.
        if (watch->firstUs < 0) watch->firstUs = 0;
    }
    // Buffers without a time stamp are measured by the clock from the first one seen.
    if (watch->firstUs < 0) watch->firstUs = now;
    if (now - watch->firstUs < watch->limitUs) return GST_PAD_PROBE_OK;
    // Set for good, so later buffers leave at the top and the message is not posted again.
    watch->lost = true;
    gst_element_post_message(watch->source, gst_message_new_element(GST_OBJECT(watch->source),
                                                                    gst_structure_new_empty(kDeviceLostMessage)));
    return GST_PAD_PROBE_DROP;
}

}  // namespace

CaptureFilter::CaptureFilter(DeviceKind kind, std::string name, GstDevice* device, double lostAfter)
    : kind_(kind), name_(std::move(name)), lostAfter_(lostAfter) {
    if (device) {
        // Takes a reference of its own, and gst_device_get_caps returns one as well; the
        // destructor gives both back. Both must be set before current_, which is chosen from the
        // caps.
        device_ = GST_DEVICE(gst_object_ref(device));
        deviceCaps_ = gst_device_get_caps(device_);
    }
    current_ = kind_ == DeviceKind::Video
                   ? (device_ ? nearestVideoFormat(deviceCaps_)
                              : videoType(kDefaultWidth, kDefaultHeight, kDefaultBits, kDefaultRate))
                   : audioType(kDefaultSampleRate, kDefaultChannels, kDefaultSampleBits);
}

CaptureFilter::~CaptureFilter() {
    if (deviceCaps_) gst_caps_unref(deviceCaps_);
    if (device_) gst_object_unref(device_);
}

HRESULT CaptureFilter::getFormat(AM_MEDIA_TYPE& type) const {
    type = current_;
    return S_OK;
}

bool CaptureFilter::accepts(const AM_MEDIA_TYPE& type) const {
    if (kind_ == DeviceKind::Video) {
        if (type.majortype != MajorType::Video || type.formattype != FormatType::VideoInfo) return false;
        const auto& bmi = type.video.bmiHeader;
        // A negative height marks a top-down picture, so the size alone is checked. Widening to 64
        // bits first keeps the smallest 32-bit value from overflowing when negated.
        const std::int64_t height = std::llabs(static_cast<std::int64_t>(bmi.biHeight));
        const double rate = frameRateOf(type.video.AvgTimePerFrame);
        // The limits as frame times: 120 per second is 83333 units, which
        // stands for a rate a little above 120.
        const REFERENCE_TIME time = type.video.AvgTimePerFrame;
        // Bounds are 83333 and 10000000 units, both allowed. A frame time of zero or less fails
        // the lower one.
        if (time < std::llround(10000000.0 / kMaxRate) || time > std::llround(10000000.0 / kMinRate)) return false;
        if (bmi.biWidth < kMinSide || bmi.biWidth > kMaxSide || height < kMinSide || height > kMaxSide) return false;
        if (bmi.biBitCount != 24 && bmi.biBitCount != 32) return false;
        // With no device caps to compare against, the limits above are the whole check.
        if (!deviceCaps_) return true;
        // Passes 0 in place of a bit depth, as createSource does for a device, so the caps checked
        // here are built the same way as those the source is later held to.
        GstCaps* wanted = rawVideoCaps(bmi.biWidth, static_cast<int>(height), rate, 0);
        const bool can = gst_caps_can_intersect(wanted, deviceCaps_);
        gst_caps_unref(wanted);
        return can;
    }
    if (type.majortype != MajorType::Audio || type.formattype != FormatType::WaveFormatEx) return false;
    const auto& wf = type.audio;
    // Block size and byte rate are not looked at, since setFormat works them out again.
    return wf.wFormatTag == WAVE_FORMAT_PCM && (wf.nChannels == 1 || wf.nChannels == 2) &&
           (wf.wBitsPerSample == 8 || wf.wBitsPerSample == 16) && wf.nSamplesPerSec >= kMinSampleRate &&
           wf.nSamplesPerSec <= kMaxSampleRate;
}

HRESULT CaptureFilter::setFormat(const AM_MEDIA_TYPE& type) {
    // A refused type leaves the current format as it was.
    if (!accepts(type)) return VFW_E_INVALIDMEDIATYPE;
    if (kind_ == DeviceKind::Video) {
        const auto& bmi = type.video.bmiHeader;
        // Rebuilt from the basic fields and not copied, so the image size and subtype agree with
        // them. The height is stored positive: -480 becomes 480.
        current_ = videoType(bmi.biWidth, std::abs(bmi.biHeight), bmi.biBitCount,
                             frameRateOf(type.video.AvgTimePerFrame));
        // Going through a rate and back may round the frame time, so the caller's exact value is
        // put back for getFormat to return.
        current_.video.AvgTimePerFrame = type.video.AvgTimePerFrame;
    } else {
        current_ = audioType(static_cast<int>(type.audio.nSamplesPerSec), type.audio.nChannels,
                             type.audio.wBitsPerSample);
    }
    return S_OK;
}

// Each call makes a new, independent bin from the format set at that moment; a later setFormat
// does not reach it. The bin comes back with a floating reference, which the GStreamer bin it is
// added to takes over. Null when an element cannot be made or linked.
GstElement* CaptureFilter::createSource() const {
    GstElement* bin = gst_bin_new(nullptr);
    GstElement* source = nullptr;
    GstCaps* caps = nullptr;
    if (kind_ == DeviceKind::Video) {
        const auto& bmi = current_.video.bmiHeader;
        const double rate = frameRateOf(current_.video.AvgTimePerFrame);
        if (device_) {
            source = gst_device_create_element(device_, nullptr);
            caps = rawVideoCaps(bmi.biWidth, std::abs(bmi.biHeight), rate, 0);
        } else {
            source = gst_element_factory_make("videotestsrc", nullptr);
            // A live source paces its output by the clock, as a camera does, instead of running as
            // fast as it can.
            if (source) g_object_set(source, "is-live", TRUE, nullptr);
            caps = rawVideoCaps(bmi.biWidth, std::abs(bmi.biHeight), rate, bmi.biBitCount);
        }
    } else {
        const auto& wf = current_.audio;
        if (device_) {
            source = gst_device_create_element(device_, nullptr);
        } else {
            // At 44100 samples per second a buffer holds 44100 / 50 = 882 samples.
            source = gst_element_factory_make("audiotestsrc", nullptr);
            // 20 ms buffers at any rate, a quiet tone.
            if (source)
                g_object_set(source, "is-live", TRUE, "volume", 0.2, "samplesperbuffer",
                             static_cast<gint>(std::max<std::uint32_t>(wf.nSamplesPerSec / 50, 1)), nullptr);
        }
        caps = rawAudioCaps(static_cast<int>(wf.nSamplesPerSec), wf.nChannels, device_ ? 0 : wf.wBitsPerSample);
    }
    GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
    if (!source || !filter || !caps) {
        // New elements carry a floating reference. ref_sink turns it into a real one, which unref
        // then drops, freeing the element.
        if (source) gst_object_unref(gst_object_ref_sink(source));
        if (filter) gst_object_unref(gst_object_ref_sink(filter));
        if (caps) gst_caps_unref(caps);
        gst_object_unref(gst_object_ref_sink(bin));
        return nullptr;
    }
    g_object_set(filter, "caps", caps, nullptr);
    // The filter holds its own reference to the caps by now.
    gst_caps_unref(caps);
    // The bin owns both elements from here on, so a failed link has only the bin to release.
    gst_bin_add_many(GST_BIN(bin), source, filter, nullptr);
    if (!gst_element_link(source, filter)) {
        gst_object_unref(gst_object_ref_sink(bin));
        return nullptr;
    }
    GstPad* out = gst_element_get_static_pad(filter, "src");
    // Zero or less means that the device is never lost, and no probe is added.
    if (lostAfter_ > 0) {
        // Seconds to microseconds: 2.5 becomes 2500000. The probe's destroy callback deletes the
        // watch.
        auto* watch = new LossWatch{bin, static_cast<gint64>(lostAfter_ * 1e6)};
        gst_pad_add_probe(out, GST_PAD_PROBE_TYPE_BUFFER, watchForLoss, watch,
                          [](gpointer p) { delete static_cast<LossWatch*>(p); });
    }
    // The ghost pad makes the filter's output the bin's own src pad, so callers can link the bin
    // like a single element. It keeps its target itself, so the reference from
    // gst_element_get_static_pad is released next.
    gst_element_add_pad(bin, gst_ghost_pad_new("src", out));
    gst_object_unref(out);
    return bin;
}

}  // namespace media
