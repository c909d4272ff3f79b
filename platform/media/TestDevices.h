// Capture devices for machines that have none (build machines, servers): the
// platform setting PIXMORA_TEST_DEVICES names them, and they are listed before
// the real devices. The setting is a list of entries separated by ';':
//   video:NAME              a camera showing a test picture
//   audio:NAME              a microphone playing a steady tone
//   video:NAME,lost=SECONDS the same, lost SECONDS into its stream (stream time):
//                           it delivers nothing more and the graph reports
//                           the device as lost (any kind may take it)
// Example: PIXMORA_TEST_DEVICES="video:Test Camera;audio:Test Microphone".
// Entries that do not parse are skipped.
#pragma once

#include <string>
#include <vector>

#include "platform/media/DeviceKind.h"

namespace media {

struct TestDevice {
    DeviceKind kind;
    std::string name;
    double lostAfter = 0;  // seconds; 0 never
};

// The entries of a setting value, in order (at most 64, names at most 256 bytes).
std::vector<TestDevice> parseTestDevices(const std::string& setting);
// The entries of PIXMORA_TEST_DEVICES as it is now.
std::vector<TestDevice> testDevices();

}  // namespace media
