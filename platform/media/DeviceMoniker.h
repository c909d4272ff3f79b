// The name of a capture device in the system's device list: its friendly name,
// and the means to open it (BindToObject).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/media/CaptureFilter.h"
#include "platform/media/DeviceKind.h"
#include "platform/media/TestDevices.h"

namespace media {

class DeviceMoniker {
public:
    explicit DeviceMoniker(const TestDevice& device);
    DeviceMoniker(DeviceKind kind, std::string name, GstDevice* device);  // takes a reference
    ~DeviceMoniker();
    DeviceMoniker(const DeviceMoniker&) = delete;
    DeviceMoniker& operator=(const DeviceMoniker&) = delete;

    DeviceKind kind() const { return kind_; }
    // The property bag's "FriendlyName".
    const std::string& friendlyName() const { return name_; }
    // Opens the device: S_OK and a new filter, or a failure code and none.
    HRESULT bindToObject(std::shared_ptr<CaptureFilter>& filter) const;

private:
    DeviceKind kind_;
    std::string name_;
    GstDevice* device_ = nullptr;
    double lostAfter_ = 0;
};

using MonikerList = std::vector<std::shared_ptr<const DeviceMoniker>>;

// The system device enumerator for one category: the test devices of that
// kind first (TestDevices.h), then the devices GStreamer's device monitor
// finds (Video/Source, Audio/Source). Empty when GStreamer cannot start.
MonikerList enumerateDevices(DeviceKind kind);

}  // namespace media
