/*
 * Numbers each buffer that arrives while enabled, even with no handler set to receive it.
 */
#include "capture/TSampleGrabberCB.h"

namespace capture {

void TSampleGrabberCB::bufferCB(double, const std::uint8_t* buffer, std::size_t length) {
    if (!enabled) return;
    const std::int32_t frame = ++frameCount;
    if (frameHandler) frameHandler(frame, buffer, length);
}

}  // namespace capture
