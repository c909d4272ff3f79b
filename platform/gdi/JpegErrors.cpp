#include "platform/gdi/JpegErrors.h"

#include <algorithm>

#include <jerror.h>

#include "platform/gdi/DecodeLimits.h"

namespace gdi {
namespace {

[[noreturn]] void onError(j_common_ptr info) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    errors->code = info->err->msg_code;
    std::longjmp(errors->jump, 1);
}

void onMessage(j_common_ptr info, int level) {
    if (level >= 0) return;  // trace messages
    const auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    const int code = info->err->msg_code;
    if ((errors->markerIsFatal && code == JWRN_HIT_MARKER) || (errors->eofIsFatal && code == JWRN_JPEG_EOF))
        onError(info);
    ++info->err->num_warnings;
}

void silent(j_common_ptr) {}

}  // namespace

void attachJpegErrors(JpegErrors& errors, jpeg_common_struct& info) noexcept {
    jpeg_std_error(&errors.pub);
    errors.pub.error_exit = onError;
    errors.pub.emit_message = onMessage;
    errors.pub.output_message = silent;
    errors.code = 0;
    errors.markerIsFatal = false;
    errors.eofIsFatal = false;
    info.err = &errors.pub;
}

void limitJpegMemory(jpeg_common_struct& info) noexcept {
    info.mem->max_memory_to_use = static_cast<long>(std::min<std::size_t>(decodeLimits().memory, 0x7FFFFFFFFFFFFFFF));
}

// noinline: the setjmp frame is this function's own, with nothing in it that
// changes before a jump comes back.
__attribute__((noinline)) int runJpegStage(JpegErrors& errors, void (*stage)(void* context), void* context) noexcept {
    if (setjmp(errors.jump)) return errors.code != 0 ? errors.code : -1;  // -1: never read a failure as success
    stage(context);
    return 0;
}

}  // namespace gdi
