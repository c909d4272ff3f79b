// GStreamer, started once per process and kept quiet: nothing it logs reaches
// the client's standard error. Its libraries stay mapped for the life of the
// process even when the server library is unloaded, because GStreamer keeps
// worker threads of its own that must never find their code gone. Streaming
// threads are not kept idle in the pool: they end when their graph stops.
#pragma once

namespace media {

// False when GStreamer cannot be started (then no device and no graph exist).
bool startGStreamer();

}  // namespace media
