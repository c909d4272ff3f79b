// GStreamer, GObject and GLib are loaded when the first capture needs them,
// not when the server library is (see platform/ole/LazyLibrary.h).
#pragma once

namespace media {

// Maps GStreamer, GObject and GLib for the rest of the process and fills the
// slots of the functions the media code calls. False when a library or one of
// the functions is missing. Does the work once.
bool loadGStreamer();

}  // namespace media
