/*
 * Reads the list of simulated capture devices from an environment variable. testDevices fetches
 * the value on each call and parseTestDevices cuts it at the semicolons, checking each entry by
 * itself, so a bad one is dropped without affecting its neighbours.
 */
#include "platform/media/TestDevices.h"

#include <cmath>
#include <cstdlib>

namespace media {
namespace {

constexpr std::size_t kMaxDevices = 64;
constexpr std::size_t kMaxName = 256;
constexpr double kMaxLoss = 24 * 3600.0;

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    // The earlier test found a character to keep, so the search from the end finds one too.
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// "lost=SECONDS" as a positive number of seconds; -1 when it is not one.
double lossOf(const std::string& option) {
    const std::string key = "lost=";
    if (option.compare(0, key.size(), key) != 0) return -1;
    const std::string value = option.substr(key.size());
    char* end = nullptr;
    const double seconds = std::strtod(value.c_str(), &end);
    // strtod stops at the first character it cannot use: "5s" leaves end on 's' and is refused. An
    // empty value leaves end on the terminator, so it needs its own test.
    if (value.empty() || *end != '\0' || !std::isfinite(seconds) || seconds <= 0 || seconds > kMaxLoss) return -1;
    return seconds;
}

}  // namespace

std::vector<TestDevice> parseTestDevices(const std::string& setting) {
    std::vector<TestDevice> devices;
    std::size_t from = 0;
    // After the last entry from is size + 1, which ends the loop. from == size happens after a
    // trailing ';' and yields an empty entry without a colon. The device limit counts accepted
    // entries, not skipped ones.
    while (from <= setting.size() && devices.size() < kMaxDevices) {
        std::size_t end = setting.find(';', from);
        if (end == std::string::npos) end = setting.size();
        std::string entry = setting.substr(from, end - from);
        from = end + 1;
        // Only the first colon separates, so "video:Cam: 2" is named "Cam: 2".
        const auto colon = entry.find(':');
        if (colon == std::string::npos) continue;
        const std::string kind = trimmed(entry.substr(0, colon));
        std::string rest = entry.substr(colon + 1);
        TestDevice device{kind == "audio" ? DeviceKind::Audio : DeviceKind::Video, "", 0};
        if (kind != "video" && kind != "audio") continue;
        // A name cannot hold a comma: "video:Cam, left" takes "left" as the option, and the whole
        // entry is skipped.
        if (const auto comma = rest.find(','); comma != std::string::npos) {
            device.lostAfter = lossOf(trimmed(rest.substr(comma + 1)));
            if (device.lostAfter < 0) continue;
            rest.erase(comma);
        }
        device.name = trimmed(rest);
        if (device.name.empty() || device.name.size() > kMaxName) continue;
        devices.push_back(std::move(device));
    }
    return devices;
}

std::vector<TestDevice> testDevices() {
    const char* setting = std::getenv("PIXMORA_TEST_DEVICES");
    return setting ? parseTestDevices(setting) : std::vector<TestDevice>{};
}

}  // namespace media
