// The Capture object: lists the capture devices, chooses a video and an audio
// device by name, keeps the requested formats, and records into an AVI file,
// all through one capture engine it owns.
//
// Results decided here: Init answers 1 when it opened a device and 0 when
// there is none (or only audio devices, as a recording needs a camera); StartCapture answers true only when a capture is running.
// The requested formats are given to the devices (the object handles the
// engine's format-change events), and the properties report what the devices
// really deliver once a graph has been built.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "PixmoraImpl.h"
#include "capture/CaptureEngine.h"
#include "server/AutoObject.h"

class TCapture final : public server::AutoObject<TCapture, ICaptureImpl<TCapture>> {
public:
    TCapture();

    std::int32_t init();
    std::int32_t getVideoWidth();
    std::int32_t getVideoHeight();
    double getVideoFrameRate();
    std::int32_t getVideoBitCount();
    std::int32_t getAudioSampleRate();
    std::int32_t getAudioBitRate();
    std::int32_t getAudioChannels();
    void setVideoFormat(std::int32_t Width, std::int32_t Height, std::int32_t BitCount, double FrameRate);
    void setAudioFormat(std::int32_t SamplesPerSecs, std::int32_t Channels, std::int32_t BitsPerSec);
    std::string getVideoDevices();
    std::string getAudioDevices();
    bool startCapture(const std::string& FileName);
    void stopCapture();
    bool chooseDevices(const std::string& VideoDevice, const std::string& AudioDevice);

    // For tests and hosts in this library: the engine behind the object.
    capture::CaptureEngine& engine() { return *engine_; }

private:
    std::unique_ptr<capture::CaptureEngine> engine_;
    std::vector<std::string> videoNames_, audioNames_;
    std::string videoDevice_, audioDevice_;
};
