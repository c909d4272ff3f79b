// A capture graph: the capture devices added to it, the streams rendered from
// them (into the AVI multiplexer and its file writer, to the default
// renderers, or through sample grabbers), run, paused and stopped as one.
// It offers what the capture engine asks of a filter graph and a capture
// graph builder, in their terms; inside it is one GStreamer pipeline, put
// together from that description when the graph runs and taken down when it
// stops, so that no streaming thread outlives a stop or the graph.
//
// Every state change and every wait is bounded in time: a device that does
// not answer makes the call fail, never hang.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <condition_variable>
#include <string>
#include <vector>

#include "platform/media/CaptureFilter.h"
#include "platform/media/MediaFormats.h"
#include "platform/media/SampleGrabberCallback.h"
#include "platform/ole/MessageQueue.h"
#include "platform/ole/Types.h"

using GstElement = struct _GstElement;
using GstBus = struct _GstBus;
using GstMessage = struct _GstMessage;

namespace media {

constexpr HRESULT VFW_S_NOPREVIEWPIN = 0x0004027E;
constexpr HRESULT VFW_E_NOT_FOUND = ::hr(0x80040216);
constexpr HRESULT VFW_E_NOT_CONNECTED = ::hr(0x80040209);
constexpr HRESULT VFW_E_TIMEOUT = ::hr(0x8004022E);

// Graph event codes.
constexpr std::int32_t EC_COMPLETE = 1;
constexpr std::int32_t EC_ERRORABORT = 3;
constexpr std::int32_t EC_DEVICE_LOST = 31;

enum class PinCategory { Capture, Preview };
enum class StreamTarget { Multiplexer, DefaultRenderer };

// The graph's video window. There is no screen: the window is windowless, a
// record of where the preview would be shown and whether it is visible.
struct VideoWindow {
    ole::HWND owner = 0;
    std::uint32_t style = 0;
    RECT position;
    bool visible = false;
};

class FilterGraph {
public:
    FilterGraph();
    ~FilterGraph();
    FilterGraph(const FilterGraph&) = delete;
    FilterGraph& operator=(const FilterGraph&) = delete;

    // IGraphBuilder.AddFilter for a capture device.
    HRESULT addFilter(const std::shared_ptr<CaptureFilter>& filter);
    bool hasFilter(const CaptureFilter* filter) const;

    // ICaptureGraphBuilder2.SetOutputFileName (AVI): adds the multiplexer and
    // its file writer.
    HRESULT setOutputFileName(const std::string& path);
    bool hasMultiplexer() const { return hasMux_; }
    // IFileSinkFilter.SetFileName.
    HRESULT setFileName(const std::string& path);
    // IConfigAviMux. The index of the file is always written (the AVI 1.0
    // index that every reader knows); the master stream is only kept.
    HRESULT setOutputCompatibilityIndex(bool on);
    HRESULT setMasterStream(std::int32_t index);

    // ICaptureGraphBuilder2.RenderStream for a device's capture or preview
    // stream. A device has one output: rendering its preview stream beside
    // other streams splits it and answers VFW_S_NOPREVIEWPIN. Interleaved
    // streams do not exist here (E_FAIL).
    HRESULT renderStream(PinCategory category, MajorType type, const CaptureFilter& source, StreamTarget target);
    // ICaptureGraphBuilder2.ControlStream: not offered here (E_NOTIMPL); the
    // graph starts writing when it runs.
    HRESULT controlStream() { return E_NOTIMPL; }

    // IGraphBuilder.FindFilterByName for the default renderers, which are
    // named "Video Renderer" and "Audio Renderer".
    bool hasRenderer(const std::string& name) const;
    // The renderer's place taken by a sample grabber that passes only the
    // required media type and calls callback for every buffer, followed by
    // a new renderer. S_OK or a failure code (nothing changes then).
    HRESULT insertSampleGrabber(const std::string& rendererName, const AM_MEDIA_TYPE& required,
                                SampleGrabberCallback* callback);
    // Removes every stream rendered from the device (and the multiplexer
    // when no stream is left for it).
    void pruneDownstream(const CaptureFilter& source);

    // IMediaControl.
    HRESULT run();
    HRESULT pause();
    HRESULT stop();

    // IMediaEventEx: events are queued, and each is announced by posting
    // message to window (lParam as given). getEvent takes the oldest;
    // E_ABORT when there is none.
    HRESULT setNotifyWindow(ole::HWND window, ole::UINT message, ole::LPARAM lParam);
    HRESULT getEvent(std::int32_t& code, std::intptr_t& param1, std::intptr_t& param2);

    // IAMDroppedFrames of the video capture stream: frames left out to keep
    // the frame rate, and frames written. VFW_E_NOT_FOUND without one.
    bool hasDroppedFrameCounter() const;
    HRESULT getNumDropped(std::int32_t& count);
    HRESULT getNumNotDropped(std::int32_t& count);

    // IVideoWindow: null when nothing in the graph shows video.
    VideoWindow* videoWindow();

private:
    struct Branch;
    struct Grabber;

    HRESULT build();
    void takeDown();
    HRESULT changeState(int state);
    void onMessage(GstMessage* message);
    void postEvent(std::int32_t code, std::intptr_t param);
    static int syncHandler(GstBus* bus, GstMessage* message, void* self);

    std::vector<std::shared_ptr<CaptureFilter>> filters_;
    std::vector<std::unique_ptr<Branch>> branches_;
    bool hasMux_ = false;
    std::string fileName_;
    std::int32_t masterStream_ = -1;
    VideoWindow window_;

    GstElement* pipeline_ = nullptr;
    GstElement* rate_ = nullptr;  // the video capture stream's frame keeper, while running
    int fd_ = -1;                 // the file writer's file, while running
    std::uint64_t dropped_ = 0, written_ = 0;

    std::mutex lock_;  // guards what the streaming threads touch below
    std::condition_variable ended_;
    bool eos_ = false;
    bool failed_ = false;
    std::deque<std::array<std::intptr_t, 3>> events_;
    ole::HWND notifyWindow_ = 0;
    ole::UINT notifyMessage_ = 0;
    ole::LPARAM notifyParam_ = 0;
};

}  // namespace media
