// GStreamer and GLib are loaded when the first capture needs them, not when
// the server library is: most scripts never record, and the forty-odd
// libraries behind GStreamer would otherwise be mapped and relocated at every
// start. The media code calls GStreamer as usual; each function it uses is a
// small jump through a slot that loadGStreamer() fills.
#pragma once

namespace media {

// Maps GStreamer, GObject and GLib for the rest of the process and fills every
// slot. False when a library or one of the functions is missing: then no
// GStreamer function may be called. Safe to call again (it does the work once).
bool loadGStreamer();

}  // namespace media
