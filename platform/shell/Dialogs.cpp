/*
 * Prints message boxes to standard error and answers them at once, keeping boxes and beeps in
 * thread-local state.
 */
#include "platform/shell/Dialogs.h"

#include <cstdio>

namespace shell {

namespace {
thread_local std::vector<LoggedBox> tLog;
thread_local int tBeeps = 0;
}  // namespace

BoxResult messageBox(const std::string& text, const std::string& caption, bool confirmation) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    tLog.push_back({caption, text});
    return confirmation ? BoxResult::Cancel : BoxResult::Ok;
}

void beep() {
    ++tBeeps;
}

// The reference is to the live log: later boxes on this thread extend it and clearMessageLog
// empties it.
const std::vector<LoggedBox>& messageLog() {
    return tLog;
}

int beepCount() {
    return tBeeps;
}

void clearMessageLog() {
    tLog.clear();
    tBeeps = 0;
}

}  // namespace shell
