#pragma once

namespace media {

// The two device categories: video input and audio input.
enum class DeviceKind { Video, Audio };

}  // namespace media
