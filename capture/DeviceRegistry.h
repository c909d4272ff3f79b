// The capture devices present, kept for the whole process: one list of video
// input devices and one of audio input devices, in the order the system's
// device enumerator gives them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/media/DeviceMoniker.h"

namespace capture {

struct TCapDeviceInfo {
    std::string name;
    std::shared_ptr<const media::DeviceMoniker> moniker;
};

using DeviceList = std::vector<TCapDeviceInfo>;

class DeviceRegistry {
public:
    // Refills both lists.
    static void scan();
    // Copies of the lists; scan first when rescan is set or the list is empty.
    static DeviceList video(bool rescan);
    static DeviceList audio(bool rescan);
    // The first device of the list whose name is exactly name; null when none.
    static std::shared_ptr<const media::DeviceMoniker> find(const DeviceList& list, const std::string& name);
};

}  // namespace capture
