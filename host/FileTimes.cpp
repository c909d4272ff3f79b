/*
 * Turns one time of a stat result into a VT_DATE variant, asking statx for more only when the
 * creation date is wanted.
 */
#include "host/FileTimes.h"

#include <fcntl.h>

#include "host/OleDate.h"

namespace host {

ole::Variant fileTime(const std::string& path, const struct stat& st, FileTime which) {
    std::timespec when = st.st_mtim;
    if (which == FileTime::Accessed) when = st.st_atim;
    if (which == FileTime::Created) {
        when = st.st_ctim;
        struct statx sx{};
        // Success alone proves nothing: statx can succeed without a birth time, and only the
        // returned mask tells.
        if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME))
            when = {static_cast<std::time_t>(sx.stx_btime.tv_sec), static_cast<long>(sx.stx_btime.tv_nsec)};
    }
    ole::Variant v;
    v.get()->vt = VT_DATE;
    v.get()->date = oleDateFromTime(when);
    return v;
}

}  // namespace host
