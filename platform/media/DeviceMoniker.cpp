/*
 * Keeps what is needed to open a capture device later, and lists the devices of one kind.
 * enumerateDevices turns test devices and monitor results into monikers, and bindToObject hands
 * the stored values to a new CaptureFilter. A null device_ marks a test device, and lostAfter_
 * stays zero for a system device.
 */
#include "platform/media/DeviceMoniker.h"

#include <gst/gst.h>

#include "platform/media/GstRuntime.h"

namespace media {

DeviceMoniker::DeviceMoniker(const TestDevice& device)
    : kind_(device.kind), name_(device.name), lostAfter_(device.lostAfter) {}

DeviceMoniker::DeviceMoniker(DeviceKind kind, std::string name, GstDevice* device)
    : kind_(kind), name_(std::move(name)), device_(GST_DEVICE(gst_object_ref(device))) {}

DeviceMoniker::~DeviceMoniker() {
    if (device_) gst_object_unref(device_);
}

HRESULT DeviceMoniker::bindToObject(std::shared_ptr<CaptureFilter>& filter) const {
    // Cleared first, so that a caller's earlier filter does not survive a failed start.
    filter.reset();
    if (!startGStreamer()) return E_FAIL;
    filter = std::make_shared<CaptureFilter>(kind_, name_, device_, lostAfter_);
    return S_OK;
}

MonikerList enumerateDevices(DeviceKind kind) {
    MonikerList list;
    if (!startGStreamer()) return list;
    for (const TestDevice& device : testDevices())
        if (device.kind == kind) list.push_back(std::make_shared<const DeviceMoniker>(device));
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, kind == DeviceKind::Video ? "Video/Source" : "Audio/Source", nullptr);
    if (gst_device_monitor_start(monitor)) {
        GList* devices = gst_device_monitor_get_devices(monitor);
        for (GList* d = devices; d; d = d->next) {
            GstDevice* device = GST_DEVICE(d->data);
            gchar* name = gst_device_get_display_name(device);
            list.push_back(std::make_shared<const DeviceMoniker>(kind, name ? name : "", device));
            g_free(name);
        }
        // The monikers hold references of their own, so their devices outlive this list and the
        // references it gives up here.
        g_list_free_full(devices, gst_object_unref);
        gst_device_monitor_stop(monitor);
    }
    gst_object_unref(monitor);
    return list;
}

}  // namespace media
