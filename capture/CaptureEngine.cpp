/*
 * Drives one video device and an optional audio device through a single filter graph, composed
 * either for preview or for recording to a file. SwitchDevices opens the devices into the graph,
 * ComposePreview or ComposeCapture renders their streams, RunPreview or BeginCapture starts the
 * graph, and HaltPreview or EndCapture stops it. DismantleGraph removes what was rendered behind
 * the device filters but leaves those filters in place, so changing mode needs no reopening. The
 * built and running flags decide which calls are accepted. Timer ticks and graph events come back
 * through windowProc and can end a capture and restart the preview.
 */
#include "capture/CaptureEngine.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/media/CaptureFile.h"
#include "platform/media/GstRuntime.h"
#include "platform/shell/Dialogs.h"

namespace capture {
namespace {

using media::AM_MEDIA_TYPE;
using media::FormatType;
using media::MajorType;
using media::PinCategory;
using media::StreamTarget;

const char* const kCaption = "DirectShow - Capture";

// Replaces the first "%x" with the code in upper-case hex without a prefix: code 0x80004005 gives
// "80004005", code 0 gives "0". Text without the marker comes back unchanged, so messages with no
// code can use the same path.
std::string formatted(const std::string& text, HRESULT code) {
    std::string out = text;
    if (const auto at = out.find("%x"); at != std::string::npos) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(code));
        out.replace(at, 2, hex);
    }
    return out;
}

void report(const std::string& text, HRESULT code = 0) { shell::messageBox(formatted(text, code), kCaption); }

// Shows the message before throwing, so a handler that catches EVideoCaptureError only has to
// clean up and must not report again.
[[noreturn]] void raise(const std::string& text, HRESULT code = 0) {
    report(text, code);
    throw EVideoCaptureError(formatted(text, code));
}

// Tests the sign only, so success codes other than S_OK pass as well. Code that needs exactly S_OK
// compares with it directly.
bool succeeded(HRESULT hr) { return hr >= 0; }

}  // namespace

CaptureEngine::CaptureEngine() {
    // The window comes first because the graph's events, the grabbers and the timer are all tied
    // to it later. The callback captures this, which is one reason the engine cannot be copied.
    window_ = ole::createWindow([this](ole::HWND, ole::UINT message, ole::WPARAM wParam, ole::LPARAM) {
        return windowProc(message, wParam);
    });
    StoreVideoFormat(320, 240, 24, 15.0);
    StoreAudioFormat(22000, 1, 16);
    ResetEngineState();
}

CaptureEngine::~CaptureEngine() {
    // The grabbers are switched off before the graph is stopped and taken apart, the same order
    // SwitchDevices uses.
    enableGrabbers(false);
    try {
        HaltPreview();
        EndCapture();
        DismantleGraph();
    } catch (...) {
        // Nothing may leave a destructor; what failed was reported.
    }
    // The graph and filters go before the window, because the graph was given this window as the
    // target of its events and the owner of its video window.
    ResetEngineState();
    ole::killTimer(window_, kTimerId);
    ole::destroyWindow(window_);
}

// Timer ticks and graph events arrive here while the thread dispatches
// messages. Nothing raised may unwind into the dispatcher: it was reported.
ole::LRESULT CaptureEngine::windowProc(ole::UINT message, ole::WPARAM wParam) {
    // A caught EVideoCaptureError needs no message here, since it was shown when raised. Any other
    // exception, for example from a user handler, has not been shown yet and is reported here.
    try {
        if (message == ole::WM_TIMER && wParam == kTimerId) PollCaptureStatus();
        else if (message == kGraphNotify) HandleGraphEvents();
    } catch (const EVideoCaptureError&) {
    } catch (const std::exception&) {
        report("Error %x: Cannot stop graph!", E_UNEXPECTED);
    }
    return 0;
}

// Milliseconds on the steady clock, so a change of the system time cannot distort a recording's
// length. Only differences between two values mean anything; this is not a time of day.
std::int64_t CaptureEngine::now() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void CaptureEngine::enableGrabbers(bool on) {
    videoGrabber_.enabled = on;
    audioGrabber_.enabled = on;
}

void CaptureEngine::setTempCaptureFileName(const std::string& name) {
    tempCaptureFileName_ = name;
    if (graph_ && graph_->hasMultiplexer()) graph_->setFileName(name);
}

// --- Devices ----------------------------------------------------------------

void CaptureEngine::ScanDevices() { DeviceRegistry::scan(); }

std::vector<std::string> CaptureEngine::ListVideoDevices(bool rescan) {
    std::vector<std::string> names;
    for (const auto& d : DeviceRegistry::video(rescan)) names.push_back(d.name);
    return names;
}

std::vector<std::string> CaptureEngine::ListAudioDevices(bool rescan) {
    std::vector<std::string> names;
    for (const auto& d : DeviceRegistry::audio(rescan)) names.push_back(d.name);
    return names;
}

// Returns true when at least one device of either kind is known after the scan. No device is
// opened here; SwitchDevices does that.
bool CaptureEngine::OpenGraph() {
    if (!graph_) graph_ = std::make_unique<media::FilterGraph>();
    builder_ = true;
    ScanDevices();
    return !DeviceRegistry::video(false).empty() || !DeviceRegistry::audio(false).empty();
}

void CaptureEngine::SwitchDevicesByName(const std::string& video, const std::string& audio) {
    SwitchDevices(DeviceRegistry::find(DeviceRegistry::video(false), video),
                  DeviceRegistry::find(DeviceRegistry::audio(false), audio));
}

// The monikers are taken by value because BeginCapture passes the engine's own members to reopen
// the same devices. The order matters: a running capture or preview is stopped first, then the
// graph is dismantled, and only then are the filters released and created anew.
void CaptureEngine::SwitchDevices(Moniker video, Moniker audio) {
    enableGrabbers(false);
    videoMoniker_ = std::move(video);
    audioMoniker_ = std::move(audio);
    EndCapture();
    HaltPreview();
    if (captureGraphBuilt_ || previewGraphBuilt_) DismantleGraph();
    ReleaseCaptureFilters();
    // The result can be ignored: on failure videoFilter_ is null, so ComposePreview refuses, and
    // RunPreview then finds no built preview graph.
    CreateCaptureFilters();
    if (WantPreview) {
        ComposePreview();
        RunPreview();
    }
    CollectDeviceOptions();
    fire(OnChangeDevice);
    enableGrabbers(true);
}

// Drops the graph together with the filters, so the next CreateCaptureFilters starts with an empty
// graph. The monikers and the stored formats are kept.
void CaptureEngine::ReleaseCaptureFilters() {
    graph_.reset();
    builder_ = false;
    videoFilter_.reset();
    audioFilter_.reset();
    videoConfig_ = audioConfig_ = false;
}

void CaptureEngine::ResetEngineState() {
    ReleaseCaptureFilters();
    eventSource_ = droppedCounter_ = false;
    videoEdit_.reset();
    audioEdit_.reset();
    captureAudio_ = audioRelevant_ = true;
    captureGraphBuilt_ = previewGraphBuilt_ = capturing_ = previewing_ = false;
    masterStream_ = -1;
}

// Updates the reported values only, not the stored format. If the device gives no format, or one
// that is not VideoInfo, the earlier values stay.
void CaptureEngine::ReadBackVideoFormat() {
    AM_MEDIA_TYPE now;
    if (!videoFilter_ || videoFilter_->getFormat(now) != S_OK || now.formattype != FormatType::VideoInfo) return;
    width_ = now.video.bmiHeader.biWidth;
    // A negative biHeight marks a top-down image, so -240 is reported as a height of 240.
    height_ = std::abs(now.video.bmiHeader.biHeight);
    bitCount_ = now.video.bmiHeader.biBitCount;
    // The stored rate when the device took the stored frame time: the time
    // in 100 ns units is not the exact rate.
    reportedRate_ = now.video.AvgTimePerFrame == videoFormat_.AvgTimePerFrame
                        ? frameRate_
                        : media::frameRateOf(now.video.AvgTimePerFrame);
}

void CaptureEngine::ReadBackAudioFormat() {
    AM_MEDIA_TYPE now;
    if (!audioFilter_ || audioFilter_->getFormat(now) != S_OK || now.formattype != FormatType::WaveFormatEx) return;
    sampleRate_ = static_cast<std::int32_t>(now.audio.nSamplesPerSec);
    sampleBits_ = now.audio.wBitsPerSample;
    channels_ = now.audio.nChannels;
}

// The device's current video format under edit while OnVideoFormatChange
// runs, then the stored format (a copy) given to the device. Raises when the
// device refuses it and the format is for a capture.
void CaptureEngine::ApplyVideoFormat(bool forCapture) {
    AM_MEDIA_TYPE type;
    // videoConfig_ is set only once videoFilter_ exists and is cleared with it, so testing it
    // first also guards the pointer.
    if (!videoConfig_ || videoFilter_->getFormat(type) != S_OK) {
        if (forCapture) report("Cannot set frame rate for capture!");
        return;
    }
    if (type.formattype == FormatType::VideoInfo) {
        // While this copy exists, StoreVideoFormat writes into it too, which is how a handler
        // changes the format. It is cleared on every way out, so videoTypeUnderEdit returns null
        // outside the handler.
        videoEdit_ = type;
        HRESULT hr = S_OK;
        // Without a handler nothing is sent to the device; its current format is only read back.
        if (OnVideoFormatChange) {
            try {
                fire(OnVideoFormatChange);
            } catch (...) {
                videoEdit_.reset();
                throw;
            }
            AM_MEDIA_TYPE given = *videoEdit_;
            // The stored format replaces the video part, so a handler's direct edits there are
            // lost, while its edits to other fields such as the subtype are kept.
            given.video = videoFormat_;
            hr = videoFilter_->setFormat(given);
        }
        videoEdit_.reset();
        ReadBackVideoFormat();
        FitPreviewWindow();
        // For a preview a refusal is ignored, and the values read back above show what the device
        // kept. For a capture it is thrown directly instead of through raise, because both
        // messages have already been shown.
        if (!succeeded(hr) && forCapture) {
            report("%x: can't set preview frame rate!", hr);
            report("Cannot set frame rate for capture!");
            throw EVideoCaptureError(formatted("%x: can't set preview frame rate!", hr));
        }
    }
    // Any major type but plain video, such as interleaved DV, which carries its own sound, turns
    // the separate audio device off. The type tested is the one read before the handler ran.
    if (type.majortype != MajorType::Video) captureAudio_ = audioRelevant_ = false;
}

// Works like ApplyVideoFormat, but a refusal by the device is not an error: the result of
// setFormat is dropped and the reported values are read back. Without an audio filter audioConfig_
// is false and the call does nothing.
void CaptureEngine::ApplyAudioFormat() {
    AM_MEDIA_TYPE type;
    if (!audioConfig_ || audioFilter_->getFormat(type) != S_OK || type.formattype != FormatType::WaveFormatEx) return;
    audioEdit_ = type;
    if (OnAudioFormatChange) {
        try {
            fire(OnAudioFormatChange);
        } catch (...) {
            audioEdit_.reset();
            throw;
        }
        AM_MEDIA_TYPE given = *audioEdit_;
        given.audio = audioFormat_;
        audioFilter_->setFormat(given);
    }
    audioEdit_.reset();
    ReadBackAudioFormat();
}

// Opens both devices into the graph. Without a video filter the whole call fails and everything is
// released; if the audio device cannot be opened, it continues without sound. An audio filter that
// opens but cannot be added to the graph is a full failure.
bool CaptureEngine::CreateCaptureFilters() {
    if (!builder_) {
        if (!media::startGStreamer()) {
            report("Can't init graph builder. Probably DirectShow is not installed!");
            return false;
        }
        builder_ = true;
    }
    try {
        videoFilter_.reset();
        // Stays 0 when no video device was chosen, so the message then reads "Error 0".
        HRESULT bind = 0;
        if (videoMoniker_) bind = videoMoniker_->bindToObject(videoFilter_);
        if (!videoFilter_)
            raise("Error %x.\r\nCan't create video capture filter - propably you havn't video capture device!", bind);
        if (!graph_) graph_ = std::make_unique<media::FilterGraph>();
        // The builder works on this graph from now on.
        HRESULT hr = graph_->addFilter(videoFilter_);
        if (!succeeded(hr)) raise("Error %x: Can't add video capture filter into graph!", hr);
        // Every device here has a stream configuration on its capture stream.
        videoConfig_ = true;
        // Whether sound is recorded is a matter of these devices alone: a
        // camera opened earlier without a microphone does not silence the
        // microphone chosen now.
        captureAudio_ = audioRelevant_ = true;
        // Must run before the audio part, because it may clear captureAudio_ when the video stream
        // is not plain video.
        ApplyVideoFormat(false);
        if (captureAudio_) {
            if (audioMoniker_) {
                audioMoniker_->bindToObject(audioFilter_);
                if (audioFilter_) {
                    hr = graph_->addFilter(audioFilter_);
                    if (!succeeded(hr)) raise("Error %x: Can't add audio capture filter into graph!", hr);
                    audioConfig_ = true;
                } else {
                    audioRelevant_ = false;
                    report("Can't create audio capture filter!");
                }
            } else {
                // From here on audioRelevant_ tells whether an audio filter is in use. The compose
                // methods rely on it before they dereference audioFilter_.
                audioRelevant_ = false;
            }
            ApplyAudioFormat();
        }
        return true;
    } catch (const EVideoCaptureError&) {
        ReleaseCaptureFilters();
        return false;
    }
}

// --- Formats ----------------------------------------------------------------

void CaptureEngine::StoreVideoFormat(std::int32_t width, std::int32_t height, std::uint16_t bits, double rate) {
    auto& bmi = videoFormat_.bmiHeader;
    if (width > 0) bmi.biWidth = width;
    if (height > 0) bmi.biHeight = height;
    width_ = bmi.biWidth;
    height_ = bmi.biHeight;
    bmi.biBitCount = (bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 32) ? bits : 24;
    bitCount_ = bmi.biBitCount;
    // Computed in 64 bits before narrowing; 320 x 240 at 24 bits gives 320 * 240 * 3 = 230400
    // bytes.
    bmi.biSizeImage = static_cast<std::uint32_t>(static_cast<std::int64_t>(width) * height * (bmi.biBitCount / 8));
    bmi.biPlanes = 1;
    bmi.biCompression = 0;
    bmi.biSize = 40;
    frameRate_ = rate > 0 ? rate : 15.0;
    reportedRate_ = frameRate_;
    // Thrown before the frame time and the type under edit are touched, so both keep their earlier
    // values.
    if (rate == 0) throw ole::Error("Floating point division by zero");
    // The frame time is in 100 ns units, rounded to the nearest: 25 frames per second gives
    // 400000, and 15 gives 666667, which does not convert back to exactly 15.
    videoFormat_.AvgTimePerFrame = std::llrint(1.0 / frameRate_ * 10000000.0);
    if (videoEdit_) {
        videoEdit_->video = videoFormat_;
        videoEdit_->majortype = MajorType::Video;
        videoEdit_->formattype = FormatType::VideoInfo;
        videoEdit_->bFixedSizeSamples = true;
    }
}

// Builds a PCM format from accepted values only: an unlisted rate becomes 8000, so 48000 is stored
// as 8000, other channel counts become 1 and other sample sizes 8 bits.
void CaptureEngine::StoreAudioFormat(std::int32_t rate, std::uint16_t channels, std::uint16_t bits) {
    audioFormat_ = media::WAVEFORMATEX{};
    audioFormat_.wFormatTag = media::WAVE_FORMAT_PCM;
    audioFormat_.nChannels = (channels == 1 || channels == 2) ? channels : 1;
    audioFormat_.nSamplesPerSec =
        (rate == 8000 || rate == 11025 || rate == 22050 || rate == 44100) ? static_cast<std::uint32_t>(rate) : 8000;
    audioFormat_.wBitsPerSample = (bits == 8 || bits == 16) ? bits : 8;
    // One block holds a sample for each channel: 2 channels at 16 bits give 4 bytes, and at 44100
    // Hz that makes 176400 bytes per second.
    audioFormat_.nBlockAlign = static_cast<std::uint16_t>(audioFormat_.nChannels * audioFormat_.wBitsPerSample / 8);
    audioFormat_.nAvgBytesPerSec = audioFormat_.nBlockAlign * audioFormat_.nSamplesPerSec;
    sampleRate_ = static_cast<std::int32_t>(audioFormat_.nSamplesPerSec);
    sampleBits_ = audioFormat_.wBitsPerSample;
    channels_ = audioFormat_.nChannels;
    if (audioEdit_) {
        audioEdit_->majortype = MajorType::Audio;
        audioEdit_->subtype = media::SubType::PCM;
        audioEdit_->formattype = FormatType::WaveFormatEx;
        audioEdit_->audio = audioFormat_;
    }
}

void CaptureEngine::CollectDeviceOptions() { options_.clear(); }

// --- Preview ----------------------------------------------------------------

HRESULT CaptureEngine::RenderVideo(PinCategory category, StreamTarget target) {
    HRESULT hr = graph_->renderStream(category, MajorType::Interleaved, *videoFilter_, target);
    if (!succeeded(hr)) hr = graph_->renderStream(category, MajorType::Video, *videoFilter_, target);
    return hr;
}

bool CaptureEngine::RenderPreviewStream() {
    const HRESULT hr = RenderVideo(PinCategory::Preview, StreamTarget::DefaultRenderer);
    // No DV decoder exists here, so DVPreviewSize has nothing to set.
    return hr == S_OK || hr == media::VFW_S_NOPREVIEWPIN;
}

bool CaptureEngine::AddGrabber(bool video) {
    TSampleGrabberCB& callback = video ? videoGrabber_ : audioGrabber_;
    const std::string renderer = video ? "Video Renderer" : "Audio Renderer";
    // The grabber is placed by the renderer's name, so the stream has to be rendered before this
    // call.
    if (!graph_->hasRenderer(renderer)) return false;
    AM_MEDIA_TYPE required;
    required.bFixedSizeSamples = true;
    if (video) {
        required.majortype = MajorType::Video;
        // The subtype follows the stored bit depth, not the one the device reports; 16 bits means
        // RGB565.
        switch (videoFormat_.bmiHeader.biBitCount) {
        case 1: required.subtype = media::SubType::RGB1; break;
        case 4: required.subtype = media::SubType::RGB4; break;
        case 8: required.subtype = media::SubType::RGB8; break;
        case 16: required.subtype = media::SubType::RGB565; break;
        case 32: required.subtype = media::SubType::RGB32; break;
        default: required.subtype = media::SubType::RGB24; break;
        }
        required.formattype = FormatType::VideoInfo;
        required.video = videoFormat_;
    } else {
        required.majortype = MajorType::Audio;
        required.subtype = media::SubType::PCM;
        required.formattype = FormatType::WaveFormatEx;
        required.audio = audioFormat_;
    }
    callback.window = window_;
    return graph_->insertSampleGrabber(renderer, required, &callback) == S_OK;
}

void CaptureEngine::FitPreviewWindow() {
    if (!graph_) return;
    if (media::VideoWindow* w = graph_->videoWindow()) w->position = {0, 0, 320, 240};
}

bool CaptureEngine::AttachPreviewWindow() {
    media::VideoWindow* w = graph_ ? graph_->videoWindow() : nullptr;
    if (!w) return false;
    constexpr std::uint32_t WS_CHILD = 0x40000000, WS_CLIPSIBLINGS = 0x04000000;
    // Owner and child style are set before the window is made visible, so it does not first appear
    // as a separate top-level window.
    w->owner = window_;
    w->style = WS_CHILD | WS_CLIPSIBLINGS;
    FitPreviewWindow();
    w->visible = true;
    return true;
}

// Returns true at once if the preview graph exists. A capture graph left by a finished recording
// is dismantled first. Streams that cannot be rendered are reported or left out, but the graph
// still counts as built.
bool CaptureEngine::ComposePreview() {
    if (previewGraphBuilt_) return true;
    if (capturing_ || previewing_ || !videoFilter_ || (!audioFilter_ && audioRelevant_)) return false;
    if (captureGraphBuilt_) DismantleGraph();
    if (RenderPreviewStream()) AddGrabber(true);
    else report("This graph can't preview!");
    if (audioRelevant_) {
        // A failed audio rendering clears audioRelevant_ beyond this preview: a later
        // ComposeCapture also leaves sound out until the devices are opened again.
        audioRelevant_ =
            graph_->renderStream(PinCategory::Capture, MajorType::Audio, *audioFilter_, StreamTarget::DefaultRenderer) ==
            S_OK;
        if (audioRelevant_) AddGrabber(false);
    }
    if (!AttachPreviewWindow()) report("This graph cannot be previewwd properly!");
    eventSource_ = true;
    // Events now arrive at the window as kGraphNotify, and windowProc passes them to
    // HandleGraphEvents.
    graph_->setNotifyWindow(window_, kGraphNotify, 0);
    previewGraphBuilt_ = true;
    return true;
}

bool CaptureEngine::RunPreview() {
    if (previewing_) return true;
    if (!previewGraphBuilt_) return false;
    enableGrabbers(true);
    const HRESULT hr = graph_->run();
    if (!succeeded(hr)) {
        graph_->stop();
        report("Error %x: Cannot run preview graph!", hr);
        return false;
    }
    // The handler runs before the flag changes, so it still sees previewing() as false;
    // OnStopPreview likewise still sees true. The capture handlers run after their flag has
    // changed.
    fire(OnStartPreview);
    previewing_ = true;
    return true;
}

bool CaptureEngine::HaltPreview() {
    if (!previewing_) return false;
    enableGrabbers(false);
    if (graph_) {
        const HRESULT hr = graph_->stop();
        if (!succeeded(hr)) {
            report("Error %x: Cannot stop preview graph!", hr);
            // previewing_ stays true when the graph could not be stopped, so no new graph is
            // composed over a running one.
            return false;
        }
    }
    fire(OnStopPreview);
    previewing_ = false;
    return true;
}

// --- Capture ----------------------------------------------------------------

bool CaptureEngine::ReserveCaptureFile(std::uint32_t megabytes) {
    const std::string& name = currentFileName();
    // An existing file of this name is lost as soon as a capture is composed, before it is known
    // whether recording can start.
    media::deleteCaptureFile(name);
    if (!builder_) {
        if (!graph_) graph_ = std::make_unique<media::FilterGraph>();
        builder_ = true;
    }
    return media::allocCaptureFile(name, media::megabytes(megabytes)) == S_OK;
}

// masterStream_ changes only when the multiplexer accepts the index. A failure is reported but
// does not end the capture being composed.
void CaptureEngine::ChooseMasterStream(std::int32_t index) {
    if (!graph_ || !graph_->hasMultiplexer() || !succeeded(graph_->setMasterStream(index)))
        report("SetMasterStream failed!");
    else
        masterStream_ = index;
}

// Builds the recording graph without starting it. An EVideoCaptureError raised on the way
// dismantles the graph, deletes the reserved file and gives false. No sample grabbers are inserted
// here, unlike in ComposePreview.
bool CaptureEngine::ComposeCapture() {
    if (captureGraphBuilt_) return true;
    if (capturing_ || previewing_ || !videoFilter_ || (!audioFilter_ && audioRelevant_)) return false;
    // A copy, because the format handlers called below could change the file name properties while
    // the graph is being built.
    const std::string name = currentFileName();
    if (name.empty()) {
        report("Capture filename required!");
        return false;
    }
    if (!ReserveCaptureFile(PreallocFileSize)) {
        report("Can't allocate space for capture file! Disk full?");
        return false;
    }
    try {
        if (previewGraphBuilt_) DismantleGraph();
        if (!succeeded(graph_->setOutputFileName(name))) raise("Can't set capture file!");
        captureFile_ = name;
        graph_->setOutputCompatibilityIndex(true);
        if (audioRelevant_) ChooseMasterStream(masterStream_);
        // The formats first: the streams are rendered in what the devices deliver.
        ApplyVideoFormat(true);
        if (audioRelevant_) ApplyAudioFormat();
        if (!succeeded(RenderVideo(PinCategory::Capture, StreamTarget::Multiplexer)))
            raise("Can't render video capture stream!");
        // With WantPreview set, a preview that cannot be rendered ends the capture, whereas
        // ComposePreview only reports it.
        if (WantPreview && !RenderPreviewStream()) raise("Can't render preview stream!");
        if (audioRelevant_ &&
            !succeeded(graph_->renderStream(PinCategory::Capture, MajorType::Audio, *audioFilter_,
                                            StreamTarget::Multiplexer)))
            raise("Can't render audio preview stream!");
        if (!AttachPreviewWindow() && WantPreview) report("This graph cannot preview!");
        if (!videoConfig_ && UseFrameRate) report("Cannot set frame rate for capture!");
        eventSource_ = true;
        graph_->setNotifyWindow(window_, kGraphNotify, 0);
        captureGraphBuilt_ = true;
        return true;
    } catch (const EVideoCaptureError&) {
        DismantleGraph();
        // Nothing was written: no empty file is left where a capture was asked for.
        media::deleteCaptureFile(name);
        return false;
    }
}

bool CaptureEngine::BeginCapture(bool confirm) {
    if (capturing_) return true;
    ole::killTimer(window_, kTimerId);
    // The preview must be stopped first, because ComposeCapture refuses while previewing_ is true.
    if (previewing_) HaltPreview();
    if (previewGraphBuilt_) DismantleGraph();
    if (!ComposeCapture()) return false;
    dropped_ = notDropped_ = droppedBase_ = notDroppedBase_ = 0;
    const bool streamControl = succeeded(graph_->controlStream());
    try {
        // Without stream control the graph is only paused while the user is asked, and runs after
        // the answer. With it, the graph runs straight away.
        HRESULT hr = streamControl ? graph_->run() : graph_->pause();
        if (!succeeded(hr)) raise("Error %x: Cannot run graph!", hr);
        if (confirm && shell::messageBox("Starting capture!", kCaption, true) != shell::BoxResult::Ok) {
            graph_->stop();
            // On cancel the same devices are reopened, which also restarts a wanted preview.
            // capturing_ is still false, so the EndCapture inside fires no stop handler.
            SwitchDevices(videoMoniker_, audioMoniker_);
            return false;
        }
        if (!streamControl) {
            hr = graph_->run();
            if (!succeeded(hr)) raise("Error %x: Cannot run graph!", hr);
        }
        // The counter is read without stream control too: the platform has one.
        droppedCounter_ = graph_->hasDroppedFrameCounter();
        if (droppedCounter_) {
            // The counts at the start are kept as a base to subtract later: with a base of 3, a
            // reading of 10 means 7 dropped frames in this recording.
            graph_->getNumDropped(droppedBase_);
            graph_->getNumNotDropped(notDroppedBase_);
        }
    } catch (const EVideoCaptureError&) {
        graph_->stop();
        return false;
    }
    // Taken after the confirmation, so time spent in the message box is not counted as recording
    // time.
    startTime_ = now();
    elapsedMs_ = 0;
    ole::setTimer(window_, kTimerId, kTimerInterval);
    capturing_ = true;
    fire(OnStartCapture);
    return true;
}

bool CaptureEngine::EndCapture() {
    if (!captureGraphBuilt_) return false;
    ole::killTimer(window_, kTimerId);
    // Must come before capturing_ is cleared, since UpdateDropCounts does nothing once it is
    // false.
    UpdateDropCounts();
    // The capture ends when the graph is told to stop; finishing the file
    // after that is not recording time.
    const std::int64_t stopping = now();
    const HRESULT hr = graph_ ? graph_->stop() : S_OK;
    if (!succeeded(hr)) {
        report("Error %x: Cannot stop graph!", hr);
        return false;
    }
    // A graph that was built or paused but not recording is stopped above, yet gives false and
    // fires no handlers.
    if (!capturing_) return false;
    stopTime_ = stopping;
    elapsedMs_ = stopTime_ - startTime_;
    // Cleared before the handlers run, so they see the capture as ended and a nested EndCapture
    // returns false here. captureGraphBuilt_ stays set until the graph is dismantled.
    capturing_ = false;
    // The temporary file is deleted only after a successful copy, so a failed copy leaves the
    // recording there.
    if (UseTempFile && CopyOutCaptureFile(CaptureFileName)) media::deleteCaptureFile(tempCaptureFileName_);
    try {
        // A last progress call delivers the final time and frame counts. An exception from it is
        // dropped so that OnStopCapture still follows.
        fire(OnCaptureProgress);
    } catch (...) {
    }
    fire(OnStopCapture);
    return true;
}

// Copies from the name noted by ComposeCapture, so later changes to the file name properties do
// not affect the source.
bool CaptureEngine::CopyOutCaptureFile(const std::string& destination) {
    if (captureFile_.empty()) return false;
    return media::copyCaptureFile(captureFile_, destination) == S_OK;
}

// Does not stop the graph; callers do that first. The video window is hidden and released from its
// owner before pruning removes the filters behind the devices.
void CaptureEngine::DismantleGraph() {
    if (graph_) {
        if (media::VideoWindow* w = graph_->videoWindow()) {
            w->visible = false;
            w->owner = 0;
        }
        if (videoFilter_) graph_->pruneDownstream(*videoFilter_);
        if (audioFilter_) graph_->pruneDownstream(*audioFilter_);
    }
    eventSource_ = droppedCounter_ = false;
    captureGraphBuilt_ = previewGraphBuilt_ = false;
}

// --- Timer and events -------------------------------------------------------

void CaptureEngine::UpdateDropCounts() {
    if (!droppedCounter_ || !capturing_ || !graph_) return;
    std::int32_t count = 0;
    // If a reading fails, the count from the previous tick stays.
    if (graph_->getNumDropped(count) != S_OK) return;
    dropped_ = count - droppedBase_;
    if (graph_->getNumNotDropped(count) != S_OK) return;
    notDropped_ = count - notDroppedBase_;
}

void CaptureEngine::PollCaptureStatus() {
    elapsedMs_ = now() - startTime_;
    UpdateDropCounts();
    if (!capturing_) return;
    // Whole seconds are compared: with a limit of 10, 9999 ms gives 9 and continues, 10000 ms ends
    // the capture. A limit of 0 ends it on the first tick.
    if (UseTimeLimit && elapsedMs_ / 1000 >= TimeLimit) {
        EndCapture();
        if (WantPreview) {
            ComposePreview();
            RunPreview();
        }
    } else {
        fire(OnCaptureProgress);
    }
}

void CaptureEngine::HandleGraphEvents() {
    // The state before the events is compared with the state after them, so the preview is
    // restarted only if an event really ended something.
    const bool wasCapturing = capturing_, wasPreviewing = previewing_;
    if (eventSource_ && graph_) {
        std::int32_t code = 0;
        std::intptr_t p1 = 0, p2 = 0;
        // Takes all waiting events, as one message may stand for several. graph_ is tested again
        // each round because handlers fired by EndCapture or HaltPreview may switch devices and so
        // replace or drop the graph.
        while (graph_ && graph_->getEvent(code, p1, p2) == S_OK) {
            if (code == media::EC_ERRORABORT) {
                EndCapture();
            } else if (code == media::EC_DEVICE_LOST) {
                EndCapture();
                HaltPreview();
            }
        }
    }
    if ((capturing_ != wasCapturing || previewing_ != wasPreviewing) && WantPreview) {
        ComposePreview();
        RunPreview();
    }
}

}  // namespace capture
