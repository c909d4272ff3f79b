// Automation dates (days since 30 December 1899, local time, the fraction the
// time of day) to and from the clock's time and script Date objects.
#pragma once

#include <ctime>

#include <duktape.h>

#include "platform/ole/Types.h"

namespace host {

// A moment of the system clock as the local date and time it shows.
DATE oleDateFromTime(const std::timespec& when);

// Pushes a Date object for the automation date.
void pushDate(duk_context* ctx, DATE date);

// Whether the value at idx is a script Date.
bool isDate(duk_context* ctx, duk_idx_t idx);

// Whether the value at idx is a script Date; its automation date in *out.
bool dateValue(duk_context* ctx, duk_idx_t idx, DATE* out);

}  // namespace host
