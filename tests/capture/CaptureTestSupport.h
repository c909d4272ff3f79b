// What the capture tests share: the test devices they run on, pumping the
// thread's messages until something happens, and ffprobe's view of a file.
#pragma once

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "TestSupport.h"
#include "platform/ole/MessageQueue.h"

namespace captest {

// Set before anything lists the devices (the list is kept for the process).
inline const bool kDevicesNamed = [] {
    ::setenv("PIXMORA_TEST_DEVICES", "video:Test Camera;audio:Test Microphone;video:Lost Camera,lost=1", 1);
    return true;
}();

// Dispatches this thread's messages for ms milliseconds, or until done()
// holds. True when done() held.
inline bool pumpUntil(const std::function<bool()>& done, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        ole::pumpMessages(20);
    }
    return true;
}

// key=value lines of ffprobe for one stream ("v:0", "a:0"); empty when
// ffprobe cannot read the file.
inline std::map<std::string, std::string> probe(const std::string& file, const std::string& stream) {
    const std::string out = pixtest::commandOutput(
        "ffprobe -v error -count_frames -select_streams " + stream +
            " -show_entries stream=codec_type,width,height,r_frame_rate,pix_fmt,nb_read_frames,sample_rate,channels,"
            "bits_per_sample -of default=noprint_wrappers=1 '" + file + "'",
        false);
    std::map<std::string, std::string> values;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (const auto eq = line.find('='); eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    return values;
}

inline int number(const std::map<std::string, std::string>& values, const std::string& key) {
    const auto it = values.find(key);
    return it == values.end() ? -1 : std::atoi(it->second.c_str());
}

inline bool haveFfprobe() {
    static const bool have = pixtest::commandOutput("ffprobe -version", false).find("ffprobe") == 0;
    return have;
}

}  // namespace captest
