// A capture device opened for use in a graph (what binding its moniker gives),
// with its stream configuration: the format it delivers now, and SetFormat,
// which a device takes only when it can deliver that format.
#pragma once

#include <memory>
#include <string>

#include "platform/media/DeviceKind.h"
#include "platform/media/MediaFormats.h"
#include "platform/ole/Types.h"

using GstElement = struct _GstElement;
using GstDevice = struct _GstDevice;
using GstCaps = struct _GstCaps;

namespace media {

constexpr HRESULT VFW_E_INVALIDMEDIATYPE = ::hr(0x80040200);

class CaptureFilter {
public:
    // A device of the system (a reference to device is taken), or a test
    // device (device null) that is lost lostAfter seconds into its stream.
    CaptureFilter(DeviceKind kind, std::string name, GstDevice* device, double lostAfter);
    ~CaptureFilter();
    CaptureFilter(const CaptureFilter&) = delete;
    CaptureFilter& operator=(const CaptureFilter&) = delete;

    DeviceKind kind() const { return kind_; }
    const std::string& name() const { return name_; }

    // IAMStreamConfig.GetFormat: video as VideoInfo (RGB24 or RGB32), audio as
    // WaveFormatEx (PCM).
    HRESULT getFormat(AM_MEDIA_TYPE& type) const;
    // IAMStreamConfig.SetFormat: VFW_E_INVALIDMEDIATYPE when the device cannot
    // deliver the format (or it cannot be recorded), and then nothing changes.
    HRESULT setFormat(const AM_MEDIA_TYPE& type);

    // A new source for a pipeline, delivering the current format, with one
    // "src" pad. Floating reference; null when it cannot be made.
    GstElement* createSource() const;

private:
    bool accepts(const AM_MEDIA_TYPE& type) const;

    DeviceKind kind_;
    std::string name_;
    GstDevice* device_ = nullptr;
    GstCaps* deviceCaps_ = nullptr;
    double lostAfter_ = 0;
    AM_MEDIA_TYPE current_;
};

}  // namespace media
