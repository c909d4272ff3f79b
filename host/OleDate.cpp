#include "host/OleDate.h"

#include <cmath>

#include "host/NativeCall.h"

namespace host {

namespace {

constexpr double kMsPerDay = 86400000.0;

constexpr long long kOleEpochDays = -25569;  // 1899-12-30 from 1970-01-01

// Local milliseconds since 1970 (the clock face, no zone) as an automation
// date; before 1899-12-30 the whole days count down and the time counts up.
DATE fromLocalMs(double ms) {
    const double days = std::floor(ms / kMsPerDay);
    const double fraction = (ms - days * kMsPerDay) / kMsPerDay;
    const double whole = days - static_cast<double>(kOleEpochDays);
    return whole >= 0 ? whole + fraction : whole - fraction;
}

double toLocalMs(DATE date) {
    const double whole = std::trunc(date);
    const double fraction = std::fabs(date - whole);
    return (whole + static_cast<double>(kOleEpochDays)) * kMsPerDay + fraction * kMsPerDay;
}

// The zone's offset at a moment, in ms (local = utc + offset).
double zoneOffsetMs(std::time_t t) {
    std::tm local{};
    if (!localtime_r(&t, &local)) return 0;
    return static_cast<double>(local.tm_gmtoff) * 1000.0;
}

}  // namespace

DATE oleDateFromTime(const std::timespec& when) {
    const double utcMs = static_cast<double>(when.tv_sec) * 1000.0 + std::floor(when.tv_nsec / 1e6);
    return fromLocalMs(utcMs + zoneOffsetMs(when.tv_sec));
}

void pushDate(duk_context* ctx, DATE date) {
    double ms = std::isfinite(date) ? toLocalMs(date) : NAN;
    if (std::isfinite(ms)) {
        // The offset is the one at that moment: try it at the face value, then
        // at the instant it gives (the two differ only across a change of zone).
        const double guess = ms - zoneOffsetMs(static_cast<std::time_t>(ms / 1000.0));
        ms -= zoneOffsetMs(static_cast<std::time_t>(guess / 1000.0));
    }
    duk_get_global_string(ctx, "Date");
    duk_push_number(ctx, ms);
    duk_new(ctx, 1);
}

bool isDate(duk_context* ctx, duk_idx_t idx) {
    idx = duk_normalize_index(ctx, idx);
    if (!duk_is_object(ctx, idx)) return false;
    duk_get_global_string(ctx, "Date");
    const bool date = duk_is_function(ctx, -1) && duk_instanceof(ctx, idx, -1);
    duk_pop(ctx);
    return date;
}

bool dateValue(duk_context* ctx, duk_idx_t idx, DATE* out) {
    idx = duk_normalize_index(ctx, idx);
    if (!isDate(ctx, idx)) return false;
    duk_dup(ctx, idx);
    safeCall(ctx, 1, [](duk_context* c) -> duk_ret_t {  // getTime may have been replaced by the script
        duk_get_prop_string(c, -1, "getTime");
        duk_dup(c, -2);
        duk_call_method(c, 0);
        return 1;
    });
    const double utcMs = duk_is_number(ctx, -1) ? duk_get_number(ctx, -1) : NAN;
    duk_pop(ctx);
    if (!std::isfinite(utcMs) || std::fabs(utcMs) > 8.64e15) {
        *out = 0;
        return true;
    }
    *out = fromLocalMs(utcMs + zoneOffsetMs(static_cast<std::time_t>(utcMs / 1000.0)));
    return true;
}

}  // namespace host
