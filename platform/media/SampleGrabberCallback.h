// What a sample grabber calls for every buffer that passes it. The call comes
// on a streaming thread of the graph, never on the thread that built it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace media {

class SampleGrabberCallback {
public:
    virtual ~SampleGrabberCallback() = default;
    // time: the sample's start in seconds of stream time.
    virtual void bufferCB(double time, const std::uint8_t* buffer, std::size_t length) = 0;
};

}  // namespace media
