// Message boxes and beeps. There is no user interface: a box is written to
// standard error as "Caption: text" and kept in a per-thread log that a host
// or a test can read. A confirmation box answers Cancel.
#pragma once

#include <string>
#include <vector>

namespace shell {

enum class BoxResult { Ok = 1, Cancel = 2 };

struct LoggedBox {
    std::string caption;
    std::string text;
};

BoxResult messageBox(const std::string& text, const std::string& caption, bool confirmation = false);
void beep();

// What this thread has shown since the log was last cleared.
const std::vector<LoggedBox>& messageLog();
int beepCount();
void clearMessageLog();

}  // namespace shell
