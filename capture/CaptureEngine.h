// The capture engine: records video and audio from one video and one audio
// device into an AVI file and keeps a live preview running, by building and
// running capture graphs of the media platform. It keeps the requested
// formats, opens the devices, composes the preview and capture graphs, and
// watches a running capture through a 100 ms timer and the graph's events.
//
// What the engine decides for itself here:
// - Its window is a windowless surface of the platform's message queue, made
//   with the engine on the thread that creates it: no parent window is
//   needed. The preview's video window, the sample grabbers and the graph's
//   events all use it; its timer ticks and graph events are handled only while
//   that thread dispatches messages (ole::pumpMessages; WScript.Sleep does).
// - Formats given to a device (when a format-change handler is set) are read
//   back from the device afterwards, and the reported values are what the
//   device really delivers. A capture also gives the stored audio format to
//   the audio device, so that what is recorded is what was asked for.
// - A device that refuses the stored video format when a capture is composed
//   ends that capture before it starts: the two frame-rate messages, no file,
//   and a false result, rather than a recording in a format not asked for.
// - A frame rate below 0 stores 15 frames per second and the frame time of 15
//   frames per second; a rate of 0 still fails with "Floating point division
//   by zero" after storing the rest.
// - The capture file is reserved with fallocate (nothing is written); the
//   megabytes are multiplied in 64 bits. Only a file or a link is deleted at
//   the capture file name, never a folder or a device.
// - There are no property dialogs here: the device option list stays empty.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/DeviceRegistry.h"
#include "capture/TSampleGrabberCB.h"
#include "platform/media/FilterGraph.h"
#include "platform/media/MediaFormats.h"
#include "platform/ole/Error.h"
#include "platform/ole/MessageQueue.h"

namespace capture {

// What the engine raises, with its message already reported.
class EVideoCaptureError : public ole::Error {
public:
    using ole::Error::Error;
};

enum class TDVSize { dvsDontWorry, dvsFull, dvsHalf, dvsQuater, dvsDC };

struct TDeviceOption {
    std::string name;
    std::int32_t id = 0;
    bool flag = false;
};

class CaptureEngine {
public:
    using Notify = std::function<void()>;
    using Moniker = std::shared_ptr<const media::DeviceMoniker>;

    // The message the graph's events arrive as, and the timer's id.
    static constexpr ole::UINT kGraphNotify = 1025;
    static constexpr std::uintptr_t kTimerId = 1;
    static constexpr ole::UINT kTimerInterval = 100;

    CaptureEngine();
    ~CaptureEngine();
    CaptureEngine(const CaptureEngine&) = delete;
    CaptureEngine& operator=(const CaptureEngine&) = delete;

    // Published properties.
    TDVSize DVPreviewSize = TDVSize::dvsDontWorry;
    bool WantPreview = true;
    bool UseFrameRate = false;
    std::string CaptureFileName;
    bool UseTimeLimit = false;
    std::int32_t TimeLimit = 0;
    bool UseTempFile = false;
    std::uint32_t PreallocFileSize = 100;
    Notify OnChangeDevice, OnCaptureProgress, OnStopCapture, OnStopPreview, OnStartCapture, OnStartPreview,
        OnVideoFormatChange, OnAudioFormatChange;
    const std::string& tempCaptureFileName() const { return tempCaptureFileName_; }
    void setTempCaptureFileName(const std::string& name);
    TSampleGrabberCB& VideoGrabber() { return videoGrabber_; }
    TSampleGrabberCB& AudioGrabber() { return audioGrabber_; }

    // The device registry.
    static void ScanDevices();
    static std::vector<std::string> ListVideoDevices(bool rescan);
    static std::vector<std::string> ListAudioDevices(bool rescan);

    bool OpenGraph();
    void SwitchDevicesByName(const std::string& video, const std::string& audio);
    void SwitchDevices(Moniker video, Moniker audio);
    void StoreVideoFormat(std::int32_t width, std::int32_t height, std::uint16_t bits, double rate);
    void StoreAudioFormat(std::int32_t rate, std::uint16_t channels, std::uint16_t bits);

    bool ComposePreview();
    bool RunPreview();
    bool HaltPreview();
    bool ComposeCapture();
    bool BeginCapture(bool confirm);
    bool EndCapture();
    void DismantleGraph();
    bool CopyOutCaptureFile(const std::string& destination);

    // Timer tick and graph events (also reached through the window).
    void PollCaptureStatus();
    void HandleGraphEvents();

    // State.
    bool capturing() const { return capturing_; }
    bool previewing() const { return previewing_; }
    bool captureGraphBuilt() const { return captureGraphBuilt_; }
    bool previewGraphBuilt() const { return previewGraphBuilt_; }
    bool hasVideoFilter() const { return videoFilter_ != nullptr; }
    bool hasAudioFilter() const { return audioFilter_ != nullptr; }
    bool audioRelevant() const { return audioRelevant_; }
    ole::HWND window() const { return window_; }
    std::int64_t elapsedMs() const { return elapsedMs_; }
    std::int64_t startTime() const { return startTime_; }
    std::int64_t stopTime() const { return stopTime_; }
    std::int32_t droppedFrames() const { return dropped_; }
    std::int32_t notDroppedFrames() const { return notDropped_; }
    const std::vector<TDeviceOption>& deviceOptions() const { return options_; }

    // Stored formats and reported values.
    const media::VIDEOINFOHEADER& storedVideoFormat() const { return videoFormat_; }
    const media::WAVEFORMATEX& storedAudioFormat() const { return audioFormat_; }
    double frameRate() const { return frameRate_; }
    std::int32_t videoWidth() const { return width_; }
    std::int32_t videoHeight() const { return height_; }
    std::int32_t videoBitCount() const { return bitCount_; }
    double videoFrameRate() const { return reportedRate_; }
    std::int32_t audioSampleRate() const { return sampleRate_; }
    std::int32_t audioBitsPerSample() const { return sampleBits_; }
    std::int32_t audioChannels() const { return channels_; }

    // The media type under edit while a format-change handler runs (else null).
    media::AM_MEDIA_TYPE* videoTypeUnderEdit() { return videoEdit_ ? &*videoEdit_ : nullptr; }
    media::AM_MEDIA_TYPE* audioTypeUnderEdit() { return audioEdit_ ? &*audioEdit_ : nullptr; }

private:
    bool CreateCaptureFilters();
    void ReleaseCaptureFilters();
    void ResetEngineState();
    bool ReserveCaptureFile(std::uint32_t megabytes);
    void ChooseMasterStream(std::int32_t index);
    bool RenderPreviewStream();
    bool AddGrabber(bool video);
    bool AttachPreviewWindow();
    void FitPreviewWindow();
    void CollectDeviceOptions();
    void UpdateDropCounts();
    void ApplyVideoFormat(bool forCapture);
    void ApplyAudioFormat();
    void ReadBackVideoFormat();
    void ReadBackAudioFormat();
    HRESULT RenderVideo(media::PinCategory category, media::StreamTarget target);
    const std::string& currentFileName() const { return UseTempFile ? tempCaptureFileName_ : CaptureFileName; }
    static std::int64_t now();
    void enableGrabbers(bool on);
    void fire(const Notify& handler) {
        if (handler) handler();
    }
    ole::LRESULT windowProc(ole::UINT message, ole::WPARAM wParam);

    ole::HWND window_ = 0;
    std::string tempCaptureFileName_;
    TSampleGrabberCB videoGrabber_, audioGrabber_;
    std::vector<TDeviceOption> options_;

    // The graph (and the capture builder working on it), the devices in it.
    std::unique_ptr<media::FilterGraph> graph_;
    bool builder_ = false;
    std::shared_ptr<media::CaptureFilter> videoFilter_, audioFilter_;
    bool videoConfig_ = false, audioConfig_ = false;  // stream configurations found
    bool eventSource_ = false, droppedCounter_ = false;
    Moniker videoMoniker_, audioMoniker_;

    bool captureAudio_ = true, audioRelevant_ = true;
    bool captureGraphBuilt_ = false, previewGraphBuilt_ = false;
    bool capturing_ = false, previewing_ = false;
    std::int32_t masterStream_ = -1;

    media::VIDEOINFOHEADER videoFormat_;
    double frameRate_ = 15.0;
    std::int32_t width_ = 0, height_ = 0, bitCount_ = 0;
    double reportedRate_ = 15.0;
    media::WAVEFORMATEX audioFormat_;
    std::int32_t sampleRate_ = 0, sampleBits_ = 0, channels_ = 0;
    std::optional<media::AM_MEDIA_TYPE> videoEdit_, audioEdit_;

    std::int64_t startTime_ = 0, stopTime_ = 0, elapsedMs_ = 0;
    std::int32_t dropped_ = 0, notDropped_ = 0, droppedBase_ = 0, notDroppedBase_ = 0;
    std::string captureFile_;  // the file of the last ComposeCapture
};

}  // namespace capture
