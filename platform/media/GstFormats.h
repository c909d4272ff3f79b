// Caps for the formats the capture platform records, shared by its parts.
#pragma once

#include <gst/gst.h>

namespace media {

// The element message a lost test device posts.
inline constexpr const char* kDeviceLostMessage = "pixmora-device-lost";

// Raw video of that size and rate; bits 24 is BGR, 32 BGRx, 16 RGB16, 0 any
// layout. New reference.
GstCaps* rawVideoCaps(int width, int height, double rate, int bits);
// Interleaved PCM; bits 8 is U8, 16 S16LE, 0 any layout. New reference.
GstCaps* rawAudioCaps(int rate, int channels, int bits);

}  // namespace media
