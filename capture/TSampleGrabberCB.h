// The callback a sample grabber calls for each buffer. It runs on the graph's
// streaming threads; the engine switches it off (enabled) before it stops or
// rebuilds a graph, and owns it for its whole life.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/media/SampleGrabberCallback.h"
#include "platform/ole/MessageQueue.h"

namespace capture {

class TSampleGrabberCB final : public media::SampleGrabberCallback {
public:
    // Frame number (from 1), the frame's bytes and their count.
    using FrameHandler = std::function<void(std::int32_t frame, const std::uint8_t* data, std::size_t length)>;

    // Counts the buffer and hands it to the frame handler, while enabled.
    void bufferCB(double time, const std::uint8_t* buffer, std::size_t length) override;

    std::atomic<ole::HWND> window{0};  // the engine's window, stored when the grabber is inserted
    std::atomic<bool> enabled{true};
    std::atomic<std::int32_t> frameCount{0};
    // Set only while no graph runs.
    FrameHandler frameHandler;
};

}  // namespace capture
