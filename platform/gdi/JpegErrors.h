// libjpeg's error handling made safe for C++, the one way every JPEG reader
// and writer of the library sets it up.
//
// libjpeg reports a fatal error by calling error_exit, which must not return.
// Ours longjmps back into runJpegStage, which alone calls setjmp: its frame
// holds nothing that changes after the setjmp, and the jump skips only the
// stage function and libjpeg's own frames. So a stage function is plain C in
// spirit: it works on its context and creates no object with a destructor;
// the C++ side allocates before a stage and throws only after it returned.
//
//   struct Job { jpeg_decompress_struct info; gdi::JpegErrors errors; ... };
//   Job job{};
//   gdi::attachJpegErrors(job.errors, job.info);
//   int code = gdi::runJpegStage(job.errors, [](void* p) {
//       Job& job = *static_cast<Job*>(p);
//       jpeg_create_decompress(&job.info);
//       gdi::limitJpegMemory(job.info);
//       ...
//   }, &job);
//   ... jpeg_destroy_decompress(&job.info) in every case.
//
// Warnings about damage libjpeg can step over do not stop the work, unless
// the reader asks for that: `markerIsFatal` (data that meets a marker before
// the picture is complete) and `eofIsFatal` (the file ends while the headers
// or a progressive file's scans are read), which a stage may change.
#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace gdi {

struct JpegErrors {
    jpeg_error_mgr pub;  // first: libjpeg hands back a pointer to it
    std::jmp_buf jump;
    int code;            // libjpeg's message number once it has given up
    bool markerIsFatal;
    bool eofIsFatal;
};

// Sets errors up (silent, nothing fatal but errors) and makes them info's.
void attachJpegErrors(JpegErrors& errors, jpeg_common_struct& info) noexcept;
inline void attachJpegErrors(JpegErrors& errors, jpeg_decompress_struct& info) noexcept {
    attachJpegErrors(errors, *reinterpret_cast<jpeg_common_struct*>(&info));
}
inline void attachJpegErrors(JpegErrors& errors, jpeg_compress_struct& info) noexcept {
    attachJpegErrors(errors, *reinterpret_cast<jpeg_common_struct*>(&info));
}

// Caps libjpeg's own buffers at the decode limits' memory (platform/gdi/DecodeLimits.h);
// call right after jpeg_create_*: beyond the cap the work fails, not the process.
void limitJpegMemory(jpeg_common_struct& info) noexcept;
inline void limitJpegMemory(jpeg_decompress_struct& info) noexcept {
    limitJpegMemory(*reinterpret_cast<jpeg_common_struct*>(&info));
}
inline void limitJpegMemory(jpeg_compress_struct& info) noexcept {
    limitJpegMemory(*reinterpret_cast<jpeg_common_struct*>(&info));
}

// Runs stage(context): 0 when it returned, else libjpeg's message number (never 0).
int runJpegStage(JpegErrors& errors, void (*stage)(void* context), void* context) noexcept;

// The system's own report of a failed stage, as ole::Error: "Out of system
// resources" when libjpeg gave up for want of memory within the decode
// limits, else "JPEG error #<n>" with n from the system's fixed table of JPEG
// faults (53: not a JPEG; 42: no data; 43: the data ends before the picture
// does), whatever numbering the linked libjpeg has; 0 for a fault outside it.
[[noreturn]] void throwJpegFailure(int code);

}  // namespace gdi
