/*
 * Records the wanted streams as branches and turns them into a GStreamer pipeline only when run()
 * or pause() calls build(). Each device with branches gets one source, split by a tee when several
 * branches share it, and the branches end in the AVI multiplexer, a grabber's appsink or a
 * fakesink. Bus messages arrive on the posting threads through syncHandler and become queued
 * events, or wake stop(); lock_ guards that shared state. takeDown() ends the pipeline but keeps
 * the branches, so the graph can run again. Changes to branches have no effect on a pipeline
 * already built.
 */
#include "platform/media/FilterGraph.h"

#include <fcntl.h>
#include <gst/gst.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/media/GstFormats.h"
#include "platform/media/GstRuntime.h"

namespace media {
namespace {

// No state change and no wait for the end of a file takes longer than this.
constexpr GstClockTime kStateTimeout = 5 * GST_SECOND;
constexpr auto kEndTimeout = std::chrono::seconds(5);
constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = ::hr(0x8004022A);
// At four bytes a pixel, the largest frame a grabber can ask for is 4096 x 4096 x 4 = 67,108,864
// bytes.
constexpr std::int64_t kMaxGrabbedSide = 4096;

GstElement* make(const char* factory) { return gst_element_factory_make(factory, nullptr); }

// A queue that drops old buffers rather than hold the device back: what a
// renderer or grabber does not take in time is not worth keeping.
GstElement* leakyQueue() {
    GstElement* q = make("queue");
    // Two buffers is the only limit, because zero turns the byte and time limits off. The argument
    // list is untyped, so the 64-bit property needs a guint64 and not a plain 0.
    if (q) g_object_set(q, "leaky", 2, "max-size-buffers", 2u, "max-size-bytes", 0u, "max-size-time", guint64{0}, nullptr);
    return q;
}

// Takes over the caller's reference to caps: the element holds its own, and ours is released even
// when the element could not be made.
GstElement* capsFilter(GstCaps* caps) {
    GstElement* f = make("capsfilter");
    if (f) g_object_set(f, "caps", caps, nullptr);
    gst_caps_unref(caps);
    return f;
}

// Bits per pixel, or -1 for a subtype that a grabber cannot be given; insertSampleGrabber relies
// on the negative value to refuse it.
int bitsOf(SubType subtype) {
    switch (subtype) {
    case SubType::RGB24: return 24;
    case SubType::RGB32: return 32;
    case SubType::RGB565: return 16;
    default: return -1;
    }
}

// Runs on the appsink's streaming thread, with the callback given to insertSampleGrabber as data,
// so the callback object must outlive the pipeline. The bytes are mapped only while bufferCB runs,
// and a callback that wants them later has to copy them.
GstFlowReturn onSample(GstElement* sink, gpointer data) {
    GstSample* sample = nullptr;
    g_signal_emit_by_name(sink, "pull-sample", &sample);
    if (!sample) return GST_FLOW_OK;
    if (GstBuffer* buffer = gst_sample_get_buffer(sample)) {
        GstMapInfo map;
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            const GstClockTime pts = GST_BUFFER_PTS(buffer);
            // Nanoseconds to seconds: a timestamp of 40,000,000 becomes 0.04. A buffer without a
            // timestamp is reported at 0.
            const double time = GST_CLOCK_TIME_IS_VALID(pts) ? static_cast<double>(pts) / GST_SECOND : 0.0;
            static_cast<SampleGrabberCallback*>(data)->bufferCB(time, map.data, map.size);
            gst_buffer_unmap(buffer, &map);
        }
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

// Climbs from the element that posted the message through its parents, because a source may be a
// bin whose inner element reports the error. Objects that are not elements, such as pads, are
// stepped over.
bool isFromSource(GstObject* origin) {
    for (GstObject* o = origin; o; o = GST_OBJECT_PARENT(o)) {
        if (!GST_IS_ELEMENT(o)) continue;
        GstElementFactory* factory = gst_element_get_factory(GST_ELEMENT(o));
        const gchar* klass = factory ? gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS) : nullptr;
        if (klass && std::strstr(klass, "Source")) return true;
    }
    return false;
}

}  // namespace

// One rendered stream, kept across runs. The shared pointer keeps the device's filter alive, while
// callback is borrowed. The grabber fields count only once grabbing is set.
struct FilterGraph::Branch {
    std::shared_ptr<CaptureFilter> source;
    PinCategory category;
    StreamTarget target;
    std::string rendererName;  // for the default renderers
    bool grabbing = false;
    AM_MEDIA_TYPE grabberType;
    SampleGrabberCallback* callback = nullptr;
};

FilterGraph::FilterGraph() = default;

FilterGraph::~FilterGraph() { takeDown(); }

// Adding the same filter twice succeeds and keeps one entry; build() walks this list, so a second
// entry would open the device again.
HRESULT FilterGraph::addFilter(const std::shared_ptr<CaptureFilter>& filter) {
    if (!filter) return E_POINTER;
    if (!hasFilter(filter.get())) filters_.push_back(filter);
    return S_OK;
}

bool FilterGraph::hasFilter(const CaptureFilter* filter) const {
    return std::any_of(filters_.begin(), filters_.end(), [&](const auto& f) { return f.get() == filter; });
}

HRESULT FilterGraph::setOutputFileName(const std::string& path) {
    // An embedded null character would cut the path short when build() passes it to open(), and a
    // different file would be written. The file itself is not touched until then.
    if (path.empty() || path.find('\0') != std::string::npos) return E_INVALIDARG;
    hasMux_ = true;
    fileName_ = path;
    return S_OK;
}

HRESULT FilterGraph::setFileName(const std::string& path) {
    if (!hasMux_) return E_FAIL;
    return setOutputFileName(path);
}

HRESULT FilterGraph::setOutputCompatibilityIndex(bool) { return hasMux_ ? S_OK : E_FAIL; }

HRESULT FilterGraph::setMasterStream(std::int32_t index) {
    if (!hasMux_ || index < -1 || index > 1) return E_INVALIDARG;
    masterStream_ = index;
    return S_OK;
}

HRESULT FilterGraph::renderStream(PinCategory category, MajorType type, const CaptureFilter& source,
                                  StreamTarget target) {
    // The source is matched by address, and the stored shared pointer is the one the branch then
    // shares.
    const auto it =
        std::find_if(filters_.begin(), filters_.end(), [&](const auto& f) { return f.get() == &source; });
    if (it == filters_.end()) return VFW_E_NOT_FOUND;
    const MajorType delivered = source.kind() == DeviceKind::Video ? MajorType::Video : MajorType::Audio;
    // MajorType::None accepts whatever the device delivers; another type must match its kind, so
    // asking a microphone for video gives E_FAIL.
    if (type != MajorType::None && type != delivered) return E_FAIL;
    // Keeps the rule that a multiplexer branch exists only while hasMux_ is set.
    if (target == StreamTarget::Multiplexer && !hasMux_) return VFW_E_NOT_CONNECTED;
    auto branch = std::make_unique<Branch>();
    branch->source = *it;
    branch->category = category;
    branch->target = target;
    if (target == StreamTarget::DefaultRenderer)
        branch->rendererName = source.kind() == DeviceKind::Video ? "Video Renderer" : "Audio Renderer";
    branches_.push_back(std::move(branch));
    // The preview answer is a success code other than S_OK, and the branch has been added in both
    // cases. Callers must not take a value different from S_OK for a failure.
    return category == PinCategory::Preview ? VFW_S_NOPREVIEWPIN : S_OK;
}

bool FilterGraph::hasRenderer(const std::string& name) const {
    return std::any_of(branches_.begin(), branches_.end(), [&](const auto& b) { return b->rendererName == name; });
}

HRESULT FilterGraph::insertSampleGrabber(const std::string& rendererName, const AM_MEDIA_TYPE& required,
                                         SampleGrabberCallback* callback) {
    // Takes the first branch of that name without a grabber, so a second call for the same name
    // moves on to the next such branch or finds none.
    const auto it = std::find_if(branches_.begin(), branches_.end(),
                                 [&](const auto& b) { return b->rendererName == rendererName && !b->grabbing; });
    if (it == branches_.end()) return VFW_E_NOT_FOUND;
    Branch& b = **it;
    if (b.source->kind() == DeviceKind::Video) {
        // The frames are made in the required size: no larger than a device
        // can deliver, so that no request can ask for frames beyond memory.
        const std::int64_t width = required.video.bmiHeader.biWidth;
        // Rows may be stored top-down with a negative height, so -480 counts as 480. Widening
        // before taking the absolute value keeps the most negative 32-bit height from overflowing;
        // it becomes 2,147,483,648 and is refused.
        const std::int64_t height = std::llabs(static_cast<std::int64_t>(required.video.bmiHeader.biHeight));
        if (required.majortype != MajorType::Video || required.formattype != FormatType::VideoInfo ||
            bitsOf(required.subtype) < 0 || width < 1 || width > kMaxGrabbedSide || height < 1 ||
            height > kMaxGrabbedSide)
            return VFW_E_TYPE_NOT_ACCEPTED;
    } else if (required.majortype != MajorType::Audio || required.formattype != FormatType::WaveFormatEx ||
               required.audio.nChannels == 0 || required.audio.nSamplesPerSec == 0) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    // Reached only after all checks have passed, so a refused type leaves the branch as it was.
    b.grabbing = true;
    b.grabberType = required;
    b.callback = callback;
    return S_OK;
}

// The pipeline goes first, since it was built from the branches about to be erased. With no
// multiplexer branch left, even if none was ever rendered, hasMux_ is cleared, and
// setOutputFileName must be called again before a stream can be rendered to a file.
void FilterGraph::pruneDownstream(const CaptureFilter& source) {
    takeDown();
    std::erase_if(branches_, [&](const auto& b) { return b->source.get() == &source; });
    if (std::none_of(branches_.begin(), branches_.end(),
                     [](const auto& b) { return b->target == StreamTarget::Multiplexer; }))
        hasMux_ = false;
}

// Answers from the branches and not from the pipeline, so it can be true before the first run and
// after a stop.
bool FilterGraph::hasDroppedFrameCounter() const {
    return std::any_of(branches_.begin(), branches_.end(), [](const auto& b) {
        return b->target == StreamTarget::Multiplexer && b->source->kind() == DeviceKind::Video;
    });
}

HRESULT FilterGraph::getNumDropped(std::int32_t& count) {
    if (!hasDroppedFrameCounter()) return VFW_E_NOT_FOUND;
    // While a pipeline exists the count is read live from the videorate element; otherwise the
    // stored value is returned.
    if (rate_) g_object_get(rate_, "drop", &dropped_, nullptr);
    // Capped to fit the 32-bit result: 3,000,000,000 would be reported as 2,147,483,647 and not as
    // a negative number.
    count = static_cast<std::int32_t>(std::min<std::uint64_t>(dropped_, std::numeric_limits<std::int32_t>::max()));
    return S_OK;
}

HRESULT FilterGraph::getNumNotDropped(std::int32_t& count) {
    if (!hasDroppedFrameCounter()) return VFW_E_NOT_FOUND;
    if (rate_) g_object_get(rate_, "out", &written_, nullptr);
    count = static_cast<std::int32_t>(std::min<std::uint64_t>(written_, std::numeric_limits<std::int32_t>::max()));
    return S_OK;
}

// The pointer leads into the graph itself and is valid only as long as the graph. A preview with a
// grabber still counts, because its target stays DefaultRenderer.
VideoWindow* FilterGraph::videoWindow() {
    const bool shows = std::any_of(branches_.begin(), branches_.end(), [](const auto& b) {
        return b->target == StreamTarget::DefaultRenderer && b->source->kind() == DeviceKind::Video;
    });
    return shows ? &window_ : nullptr;
}

HRESULT FilterGraph::setNotifyWindow(ole::HWND window, ole::UINT message, ole::LPARAM lParam) {
    // The three values change together under the lock, so postEvent on a streaming thread cannot
    // pair a new window with an old message.
    std::lock_guard<std::mutex> hold(lock_);
    notifyWindow_ = window;
    notifyMessage_ = message;
    notifyParam_ = lParam;
    return S_OK;
}

HRESULT FilterGraph::getEvent(std::int32_t& code, std::intptr_t& param1, std::intptr_t& param2) {
    std::lock_guard<std::mutex> hold(lock_);
    // The output arguments are left untouched when the queue is empty.
    if (events_.empty()) return E_ABORT;
    code = static_cast<std::int32_t>(events_.front()[0]);
    param1 = events_.front()[1];
    param2 = events_.front()[2];
    events_.pop_front();
    return S_OK;
}

// The event is queued before it is announced, so a window that reacts at once finds it. Without a
// window it is still queued for getEvent. The message is posted after the lock is released, which
// keeps the lock from being held during a call into other code.
void FilterGraph::postEvent(std::int32_t code, std::intptr_t param) {
    ole::HWND window;
    ole::UINT message;
    ole::LPARAM lParam;
    {
        std::lock_guard<std::mutex> hold(lock_);
        events_.push_back({code, param, 0});
        window = notifyWindow_;
        message = notifyMessage_;
        lParam = notifyParam_;
    }
    if (window) ole::postMessage(window, message, 0, lParam);
}

int FilterGraph::syncHandler(GstBus*, GstMessage* message, void* self) {
    static_cast<FilterGraph*>(self)->onMessage(message);
    // A message dropped here is ours to free; each holds its source, and so
    // the whole pipeline, alive.
    gst_message_unref(message);
    return GST_BUS_DROP;
}

// Called on whichever thread posts: streaming threads mostly.
void FilterGraph::onMessage(GstMessage* message) {
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS: {
        // Only wakes stop(); no event is queued for the end of the streams.
        std::lock_guard<std::mutex> hold(lock_);
        eos_ = true;
        ended_.notify_all();
        break;
    }
    case GST_MESSAGE_ERROR: {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        // A resource error counts as a lost device only when it comes from a source. The same kind
        // of error from the file writer, such as a full disk, is reported as EC_ERRORABORT.
        const bool lost = error && error->domain == GST_RESOURCE_ERROR && isFromSource(GST_MESSAGE_SRC(message));
        if (error) g_error_free(error);
        {
            std::lock_guard<std::mutex> hold(lock_);
            // A failed stream may never reach its end, so the failure also has to release the wait
            // in stop(). The lock is dropped before postEvent, which takes the same non-recursive
            // mutex.
            failed_ = true;
            ended_.notify_all();
        }
        postEvent(lost ? EC_DEVICE_LOST : EC_ERRORABORT, E_FAIL);
        break;
    }
    case GST_MESSAGE_ELEMENT:
        if (const GstStructure* s = gst_message_get_structure(message); s && gst_structure_has_name(s, kDeviceLostMessage))
            postEvent(EC_DEVICE_LOST, 0);
        break;
    default: break;
    }
}

// Returns at once when a pipeline exists, which lets run() continue a paused one. On failure the
// partly built pipeline and the open file are left in place, and run() and pause() clear them with
// takeDown().
HRESULT FilterGraph::build() {
    if (pipeline_) return S_OK;
    if (!startGStreamer()) return E_FAIL;
    pipeline_ = gst_pipeline_new(nullptr);
    {
        std::lock_guard<std::mutex> hold(lock_);
        eos_ = failed_ = false;
    }
    GstBus* bus = gst_element_get_bus(pipeline_);
    // Installed before any state change, so that messages posted during start-up are seen too.
    gst_bus_set_sync_handler(bus, reinterpret_cast<GstBusSyncHandler>(&FilterGraph::syncHandler), this, nullptr);
    gst_object_unref(bus);
    GstBin* bin = GST_BIN(pipeline_);
    auto add = [&](GstElement* e) {
        // The bin takes over the element's floating reference, so from here on the pipeline owns
        // it. A null element means that its factory is not available.
        if (e) gst_bin_add(bin, e);
        return e != nullptr;
    };

    GstElement* mux = nullptr;
    const bool writes = std::any_of(branches_.begin(), branches_.end(),
                                    [](const auto& b) { return b->target == StreamTarget::Multiplexer; });
    if (hasMux_ && writes) {
        // O_NOFOLLOW refuses a symbolic link as the last part of the path, and O_NONBLOCK keeps
        // the open from hanging on a pipe that nobody reads. There is no O_TRUNC, because the old
        // content is cut only after fstat has shown a regular file.
        fd_ = ::open(fileName_.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
        struct stat st{};
        if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return E_ACCESSDENIED;
        if (st.st_size > 0 && ::ftruncate(fd_, 0) != 0) return E_FAIL;
        mux = make("avimux");
        GstElement* writer = make("fdsink");
        if (!add(mux) || !add(writer)) return E_FAIL;
        // The file is written as data arrives and not at clock time, and the state change does not
        // wait for a first buffer, which may be slow to come from a device.
        g_object_set(writer, "fd", fd_, "sync", FALSE, "async", FALSE, nullptr);
        if (!gst_element_link(mux, writer)) return E_FAIL;
    }

    for (const auto& filter : filters_) {
        std::vector<Branch*> mine;
        for (const auto& b : branches_)
            if (b->source == filter) mine.push_back(b.get());
        if (mine.empty()) continue;
        GstElement* from = filter->createSource();
        if (!add(from)) return E_FAIL;
        // A camera with a capture and a preview stream has two branches here: it is opened once,
        // and the tee feeds both chains. The queue at the head of each chain gives it a thread of
        // its own.
        if (mine.size() > 1) {
            GstElement* tee = make("tee");
            if (!add(tee) || !gst_element_link(from, tee)) return E_FAIL;
            g_object_set(tee, "allow-not-linked", TRUE, nullptr);
            from = tee;
        }
        const bool video = filter->kind() == DeviceKind::Video;
        AM_MEDIA_TYPE current;
        filter->getFormat(current);
        for (Branch* b : mine) {
            std::vector<GstElement*> chain;
            GstElement* sink = nullptr;
            if (b->target == StreamTarget::Multiplexer) {
                if (!mux) return E_FAIL;
                if (video) {
                    const auto& bmi = current.video.bmiHeader;
                    rate_ = make("videorate");
                    // An extra reference beside the pipeline's, so that the counters can be read
                    // through rate_ until takeDown() releases it.
                    if (rate_) gst_object_ref(rate_);
                    // The file gets a plain queue, which holds the stream back when full, where
                    // the preview chains use one that drops. videorate repeats or drops frames to
                    // keep the steady rate set by the caps after it.
                    chain = {make("queue"), make("videoconvert"), rate_,
                             capsFilter(rawVideoCaps(bmi.biWidth, std::abs(bmi.biHeight),
                                                     frameRateOf(current.video.AvgTimePerFrame), bmi.biBitCount))};
                } else {
                    const auto& wf = current.audio;
                    chain = {make("queue"), make("audioconvert"), make("audioresample"),
                             capsFilter(rawAudioCaps(static_cast<int>(wf.nSamplesPerSec), wf.nChannels,
                                                     wf.wBitsPerSample))};
                }
                sink = mux;
            } else if (b->grabbing) {
                GstElement* appsink = make("appsink");
                if (video) {
                    const auto& bmi = b->grabberType.video.bmiHeader;
                    GstCaps* caps = gst_caps_new_simple(
                        "video/x-raw", "format", G_TYPE_STRING,
                        bitsOf(b->grabberType.subtype) == 32 ? "BGRx" : bitsOf(b->grabberType.subtype) == 16 ? "RGB16" : "BGR",
                        nullptr);
                    gst_caps_set_simple(caps, "width", G_TYPE_INT, bmi.biWidth, "height", G_TYPE_INT,
                                        std::abs(bmi.biHeight), nullptr);
                    chain = {leakyQueue(), make("videoconvert"), make("videoscale"), capsFilter(caps), appsink};
                } else {
                    const auto& wf = b->grabberType.audio;
                    chain = {leakyQueue(), make("audioconvert"), make("audioresample"),
                             capsFilter(rawAudioCaps(static_cast<int>(wf.nSamplesPerSec), wf.nChannels,
                                                     wf.wBitsPerSample)),
                             appsink};
                }
                if (appsink) {
                    // Samples are handed out at their clock time, and only the newest is kept, so
                    // a slow callback misses frames without piling them up. The new-sample signal
                    // is not sent unless emit-signals is on.
                    g_object_set(appsink, "emit-signals", TRUE, "sync", TRUE, "async", FALSE, "max-buffers", 1u,
                                 "drop", TRUE, nullptr);
                    if (b->callback) g_signal_connect(appsink, "new-sample", G_CALLBACK(onSample), b->callback);
                }
            } else {
                GstElement* renderer = make("fakesink");
                if (renderer) g_object_set(renderer, "sync", TRUE, "async", FALSE, nullptr);
                chain = {leakyQueue(), renderer};
            }
            for (GstElement* e : chain)
                if (!add(e)) {
                    // Elements the pipeline has not taken yet still have a floating reference; it
                    // is turned into a real one and released, which frees them. Those with a
                    // parent are left to the pipeline.
                    for (GstElement* rest : chain)
                        if (rest && !GST_OBJECT_PARENT(rest)) gst_object_unref(gst_object_ref_sink(rest));
                    return E_FAIL;
                }
            // Linking waits until the whole chain is in the bin, because elements need a common
            // parent to be linked. The chain then runs from the source or tee to its last element,
            // and on to the multiplexer if it records.
            GstElement* previous = from;
            for (GstElement* e : chain) {
                if (!gst_element_link(previous, e)) return E_FAIL;
                previous = e;
            }
            if (sink && !gst_element_link(previous, sink)) return E_FAIL;
        }
    }
    return S_OK;
}

HRESULT FilterGraph::changeState(int state) {
    // A live source answers a pause with "no preroll", which is neither a failure nor a wait and
    // so counts as success here.
    const GstStateChangeReturn r = gst_element_set_state(pipeline_, static_cast<GstState>(state));
    if (r == GST_STATE_CHANGE_FAILURE) return E_FAIL;
    if (r == GST_STATE_CHANGE_ASYNC) {
        const GstStateChangeReturn done = gst_element_get_state(pipeline_, nullptr, nullptr, kStateTimeout);
        if (done == GST_STATE_CHANGE_FAILURE) return E_FAIL;
        if (done == GST_STATE_CHANGE_ASYNC) return VFW_E_TIMEOUT;
    }
    return S_OK;
}

HRESULT FilterGraph::run() {
    HRESULT hr = build();
    if (hr == S_OK) hr = changeState(GST_STATE_PLAYING);
    if (hr != S_OK) takeDown();
    return hr;
}

HRESULT FilterGraph::pause() {
    HRESULT hr = build();
    if (hr == S_OK) hr = changeState(GST_STATE_PAUSED);
    if (hr != S_OK) takeDown();
    return hr;
}

HRESULT FilterGraph::stop() {
    if (!pipeline_) return S_OK;
    GstState state = GST_STATE_NULL;
    // A zero timeout asks for the present state without waiting.
    gst_element_get_state(pipeline_, &state, nullptr, 0);
    if (fd_ >= 0 && state == GST_STATE_PLAYING) {
        // The multiplexer writes its headers and index when the end of the
        // streams reaches it.
        gst_element_send_event(pipeline_, gst_event_new_eos());
        // Locked only after the event is sent, since onMessage needs the same mutex. The condition
        // is tested before sleeping, so an end that has already arrived is not missed.
        std::unique_lock<std::mutex> hold(lock_);
        ended_.wait_for(hold, kEndTimeout, [&] { return eos_ || failed_; });
    }
    takeDown();
    return S_OK;
}

// Does nothing without a pipeline, so it may be called repeatedly. It sends no end of stream; for
// a recording, that step belongs to stop().
void FilterGraph::takeDown() {
    if (!pipeline_) return;
    // Streaming threads must have ended before the handler, the pipeline and the file go, because
    // they use all three.
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_element_get_state(pipeline_, nullptr, nullptr, kStateTimeout);
    if (rate_) {
        g_object_get(rate_, "drop", &dropped_, "out", &written_, nullptr);
        gst_object_unref(rate_);
        rate_ = nullptr;
    }
    GstBus* bus = gst_element_get_bus(pipeline_);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(pipeline_);
    pipeline_ = nullptr;
    g_thread_pool_stop_unused_threads();
    // Closed only after the pipeline is gone, since fdsink writes to this descriptor but does not
    // own it.
    if (fd_ >= 0) {
        // Give back the reserved space the file did not use.
        struct stat st{};
        if (::fstat(fd_, &st) == 0) (void)::ftruncate(fd_, st.st_size);
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace media
