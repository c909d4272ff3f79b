/*
 * Connects the media code to GStreamer, GObject and GLib at run time instead of link time. One
 * list of function names is expanded three times: into slots, into entries and into the table that
 * fill() hands to the lazy loader together with the three libraries. A new function therefore
 * needs just one new line in the list. Each list line ends in a backslash, so the blank line after
 * the last one has to stay: it ends the macro.
 */
#include "platform/media/GstLibrary.h"

#include <gst/gst.h>

#include "platform/ole/LazyLibrary.h"

// Every GStreamer, GObject and GLib function the media code calls. A function
// missing here is a link error of the server library.
#define PIXMORA_GSTREAMER_FUNCTIONS(X) \
    X(g_error_free) \
    X(g_free) \
    X(g_get_monotonic_time) \
    X(g_list_free_full) \
    X(g_log_set_handler) \
    X(g_object_get) \
    X(g_object_set) \
    X(g_signal_connect_data) \
    X(g_signal_emit_by_name) \
    X(g_thread_pool_set_max_unused_threads) \
    X(g_thread_pool_stop_unused_threads) \
    X(g_type_check_instance_cast) \
    X(g_type_check_instance_is_a) \
    X(gst_bin_add) \
    X(gst_bin_add_many) \
    X(gst_bin_get_type) \
    X(gst_bin_new) \
    X(gst_buffer_map) \
    X(gst_buffer_unmap) \
    X(gst_bus_set_sync_handler) \
    X(gst_caps_can_intersect) \
    X(gst_caps_get_size) \
    X(gst_caps_get_structure) \
    X(gst_caps_new_simple) \
    X(gst_caps_set_simple) \
    X(gst_debug_remove_log_function) \
    X(gst_debug_set_active) \
    X(gst_device_create_element) \
    X(gst_device_get_caps) \
    X(gst_device_get_display_name) \
    X(gst_device_get_type) \
    X(gst_device_monitor_add_filter) \
    X(gst_device_monitor_get_devices) \
    X(gst_device_monitor_new) \
    X(gst_device_monitor_start) \
    X(gst_device_monitor_stop) \
    X(gst_element_add_pad) \
    X(gst_element_factory_get_metadata) \
    X(gst_element_factory_make) \
    X(gst_element_get_bus) \
    X(gst_element_get_factory) \
    X(gst_element_get_state) \
    X(gst_element_get_static_pad) \
    X(gst_element_get_type) \
    X(gst_element_link) \
    X(gst_element_post_message) \
    X(gst_element_send_event) \
    X(gst_element_set_state) \
    X(gst_event_new_eos) \
    X(gst_fraction_get_type) \
    X(gst_ghost_pad_new) \
    X(gst_init_check) \
    X(gst_message_get_structure) \
    X(gst_message_new_element) \
    X(gst_message_parse_error) \
    X(gst_mini_object_unref) \
    X(gst_object_get_type) \
    X(gst_object_ref) \
    X(gst_object_ref_sink) \
    X(gst_object_unref) \
    X(gst_pad_add_probe) \
    X(gst_pipeline_new) \
    X(gst_resource_error_quark) \
    X(gst_sample_get_buffer) \
    X(gst_structure_copy) \
    X(gst_structure_fixate_field_nearest_fraction) \
    X(gst_structure_fixate_field_nearest_int) \
    X(gst_structure_free) \
    X(gst_structure_get_fraction) \
    X(gst_structure_get_int) \
    X(gst_structure_has_name) \
    X(gst_structure_new_empty) \
    X(gst_util_double_to_fraction) \

// The list passes its X a single name, while a slot also takes the loader, so this adapter adds
// it. loadGStreamer is declared in the header included above, which lets the slots name it before
// its definition at the end.
#define PIXMORA_SLOT(name) PIXMORA_LAZY_SLOT(name, media::loadGStreamer)
PIXMORA_GSTREAMER_FUNCTIONS(PIXMORA_SLOT)
#undef PIXMORA_SLOT
PIXMORA_GSTREAMER_FUNCTIONS(PIXMORA_LAZY_ENTRY)

namespace media {

namespace {

bool fill() {
    // The list puts no commas between its items, so any separator the table needs has to come from
    // PIXMORA_LAZY_TABLE_ENTRY itself.
    return ole::lazy::fill({PIXMORA_GSTREAMER_LIBRARY, PIXMORA_GOBJECT_LIBRARY, PIXMORA_GLIB_LIBRARY},
                           {PIXMORA_GSTREAMER_FUNCTIONS(PIXMORA_LAZY_TABLE_ENTRY)});
}

}  // namespace

// fill is a template argument, so this loader has its own instance of loadOnce, apart from one
// made for another fill function.
bool loadGStreamer() { return ole::lazy::loadOnce<fill>(); }

}  // namespace media
