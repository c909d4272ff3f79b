/*
 * Keeps both device lists behind one mutex and refills them together. Callers get copies, made
 * while the lock is still held, so a later scan cannot change a list they are reading.
 */
#include "capture/DeviceRegistry.h"

#include <mutex>

namespace capture {
namespace {

// Objects on different threads may scan at the same time.
std::mutex gLock;
DeviceList gVideo, gAudio;

DeviceList infoOf(const media::MonikerList& monikers) {
    DeviceList list;
    for (const auto& m : monikers) list.push_back({m->friendlyName(), m});
    return list;
}

// The caller must already hold gLock, which is not recursive and so cannot be taken again here.
void scanLocked() {
    gVideo.clear();
    gAudio.clear();
    gVideo = infoOf(media::enumerateDevices(media::DeviceKind::Video));
    gAudio = infoOf(media::enumerateDevices(media::DeviceKind::Audio));
}

}  // namespace

void DeviceRegistry::scan() {
    std::lock_guard<std::mutex> hold(gLock);
    scanLocked();
}

DeviceList DeviceRegistry::video(bool rescan) {
    std::lock_guard<std::mutex> hold(gLock);
    // An empty list counts as not yet scanned, so with no video device present every call
    // enumerates again.
    if (rescan || gVideo.empty()) scanLocked();
    return gVideo;
}

DeviceList DeviceRegistry::audio(bool rescan) {
    std::lock_guard<std::mutex> hold(gLock);
    if (rescan || gAudio.empty()) scanLocked();
    return gAudio;
}

std::shared_ptr<const media::DeviceMoniker> DeviceRegistry::find(const DeviceList& list, const std::string& name) {
    for (const auto& d : list)
        if (d.name == name) return d.moniker;
    return nullptr;
}

}  // namespace capture
