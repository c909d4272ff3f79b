/*
 * Puts device choice, formats and recording in front of one engine. The device names are read
 * once, at construction; init then opens the graph, selects the first device of each kind and
 * stores starting formats. The selected names are remembered so that stopCapture can select the
 * same devices again after a recording.
 */
#include "capture/TCapture.h"

namespace {

// Every name gets its own line end, the last one too: A and B give "A\r\nB\r\n", and no names give
// an empty text.
std::string joinedLines(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& n : names) text += n + "\r\n";
    return text;
}

}  // namespace

TCapture::TCapture()
    : engine_(std::make_unique<capture::CaptureEngine>()),
      videoNames_(capture::CaptureEngine::ListVideoDevices(false)),
      audioNames_(capture::CaptureEngine::ListAudioDevices(false)) {
    // Handling the format-change events is what gives the stored formats to
    // the devices: the engine then hands each device a copy of them.
    engine_->OnVideoFormatChange = [] {};
    engine_->OnAudioFormatChange = [] {};
}

std::int32_t TCapture::init() {
    if (!engine_->OpenGraph()) return 0;
    videoDevice_ = videoNames_.empty() ? "" : videoNames_.front();
    audioDevice_ = audioNames_.empty() ? "" : audioNames_.front();
    // The result is not used here; what init answers rests on hasVideoFilter alone.
    chooseDevices(videoDevice_, audioDevice_);
    engine_->StoreVideoFormat(352, 288, 24, 10.0);
    engine_->StoreAudioFormat(8000, 1, 16);
    // A recording needs the video device: with audio devices only, nothing
    // could be opened.
    return engine_->hasVideoFilter() ? 1 : 0;
}

std::int32_t TCapture::getVideoWidth() { return engine_->videoWidth(); }
std::int32_t TCapture::getVideoHeight() { return engine_->videoHeight(); }
double TCapture::getVideoFrameRate() { return engine_->videoFrameRate(); }
std::int32_t TCapture::getVideoBitCount() { return engine_->videoBitCount(); }
std::int32_t TCapture::getAudioSampleRate() { return engine_->audioSampleRate(); }
// Bits per sample, not bits per second.
std::int32_t TCapture::getAudioBitRate() { return engine_->audioBitsPerSample(); }
std::int32_t TCapture::getAudioChannels() { return engine_->audioChannels(); }

void TCapture::setVideoFormat(std::int32_t Width, std::int32_t Height, std::int32_t BitCount, double FrameRate) {
    engine_->StoreVideoFormat(Width, Height, static_cast<std::uint16_t>(BitCount), FrameRate);
}

void TCapture::setAudioFormat(std::int32_t SamplesPerSecs, std::int32_t Channels, std::int32_t BitsPerSec) {
    engine_->StoreAudioFormat(SamplesPerSecs, static_cast<std::uint16_t>(Channels),
                              static_cast<std::uint16_t>(BitsPerSec));
}

std::string TCapture::getVideoDevices() { return joinedLines(videoNames_); }
std::string TCapture::getAudioDevices() { return joinedLines(audioNames_); }

bool TCapture::chooseDevices(const std::string& VideoDevice, const std::string& AudioDevice) {
    try {
        engine_->SwitchDevicesByName(VideoDevice, AudioDevice);
        // Reached only when the switch did not throw, so a failed choice leaves the earlier names
        // in place. stopCapture passes these very members in, which makes both lines harmless
        // self-assignments.
        videoDevice_ = VideoDevice;
        audioDevice_ = AudioDevice;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TCapture::startCapture(const std::string& FileName) {
    // A recording already running goes on and FileName is ignored; the answer is still true.
    if (engine_->capturing()) return true;
    engine_->UseTempFile = false;
    engine_->CaptureFileName = FileName;
    return engine_->BeginCapture(false);
}

void TCapture::stopCapture() {
    if (!engine_->capturing()) return;
    engine_->EndCapture();
    chooseDevices(videoDevice_, audioDevice_);
}
