#include "platform/media/GstRuntime.h"

#include "platform/media/GstLibrary.h"

#include <gst/gst.h>

#include <mutex>

namespace media {
namespace {

void quietLog(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

bool start() {
    // The libraries are mapped for good on the way (see the header).
    if (!loadGStreamer()) return false;
    GError* error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) {
        if (error) g_error_free(error);
        return false;
    }
    // A streaming thread ends when its graph stops rather than wait in the
    // pool for the next one: nothing of a graph runs after it is gone.
    g_thread_pool_set_max_unused_threads(0);
    gst_debug_remove_log_function(gst_debug_log_default);
    gst_debug_set_active(FALSE);
    g_log_set_handler("GStreamer", static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL |
                                                               G_LOG_FLAG_RECURSION),
                      quietLog, nullptr);
    return true;
}

}  // namespace

bool startGStreamer() {
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] { started = start(); });
    return started;
}

}  // namespace media
