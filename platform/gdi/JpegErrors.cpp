/*
 * Turns libjpeg's callbacks into an error number a caller can throw on. attachJpegErrors puts the
 * handlers into info's error manager. While runJpegStage runs a stage, a fatal error or a warning
 * flagged fatal goes through onError, which stores libjpeg's number and jumps back, so the stage
 * ends with that number as its result. The caller then cleans up and hands the number to
 * throwJpegFailure, which translates it into the system's numbering.
 */
#include "platform/gdi/JpegErrors.h"

#include <algorithm>
#include <string>
#include <utility>

#include <jerror.h>

#include "platform/gdi/DecodeLimits.h"
#include "platform/ole/Error.h"

namespace gdi {
namespace {

// The cast holds only while pub is the first member of JpegErrors. The number is stored before the
// jump because longjmp itself carries back only the value 1.
[[noreturn]] void onError(j_common_ptr info) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    errors->code = info->err->msg_code;
    std::longjmp(errors->jump, 1);
}

// libjpeg passes -1 as the level for a warning about damaged data, and 0 or more for trace output.
void onMessage(j_common_ptr info, int level) {
    if (level >= 0) return;  // trace messages
    const auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    const int code = info->err->msg_code;
    // onError reads the same msg_code, so a stage stopped here returns the warning's own number,
    // which kFaultNumbers also lists.
    if ((errors->markerIsFatal && code == JWRN_HIT_MARKER) || (errors->eofIsFatal && code == JWRN_JPEG_EOF))
        onError(info);
    ++info->err->num_warnings;
}

// libjpeg's standard output_message would write to stderr.
void silent(j_common_ptr) {}

// libjpeg's failure symbols and the number the system reports each under.
constexpr std::pair<int, int> kFaultNumbers[] = {
#if JPEG_LIB_VERSION < 70
    {JERR_ARITH_NOTIMPL, 1},
#endif
    {JERR_BAD_ALIGN_TYPE, 2}, {JERR_BAD_ALLOC_CHUNK, 3}, {JERR_BAD_BUFFER_MODE, 4},
    {JERR_BAD_COMPONENT_ID, 5}, {JERR_BAD_DCT_COEF, 6}, {JERR_BAD_DCTSIZE, 7}, {JERR_BAD_HUFF_TABLE, 8},
    {JERR_BAD_IN_COLORSPACE, 9}, {JERR_BAD_J_COLORSPACE, 10}, {JERR_BAD_LENGTH, 11}, {JERR_BAD_LIB_VERSION, 12},
    {JERR_BAD_MCU_SIZE, 13}, {JERR_BAD_POOL_ID, 14}, {JERR_BAD_PRECISION, 15}, {JERR_BAD_PROGRESSION, 16},
    {JERR_BAD_PROG_SCRIPT, 17}, {JERR_BAD_SAMPLING, 18}, {JERR_BAD_SCAN_SCRIPT, 19}, {JERR_BAD_STATE, 20},
    {JERR_BAD_STRUCT_SIZE, 21}, {JERR_BAD_VIRTUAL_ACCESS, 22}, {JERR_BUFFER_SIZE, 23}, {JERR_CANT_SUSPEND, 24},
    {JERR_CCIR601_NOTIMPL, 25}, {JERR_COMPONENT_COUNT, 26}, {JERR_CONVERSION_NOTIMPL, 27}, {JERR_DAC_INDEX, 28},
    {JERR_DAC_VALUE, 29}, {JERR_DHT_INDEX, 30}, {JERR_DQT_INDEX, 31}, {JERR_EMPTY_IMAGE, 32}, {JERR_EMS_READ, 33},
    {JERR_EMS_WRITE, 34}, {JERR_EOI_EXPECTED, 35}, {JERR_FILE_READ, 36}, {JERR_FILE_WRITE, 37},
    {JERR_FRACT_SAMPLE_NOTIMPL, 38}, {JERR_HUFF_CLEN_OVERFLOW, 39}, {JERR_HUFF_MISSING_CODE, 40},
    {JERR_IMAGE_TOO_BIG, 41}, {JERR_INPUT_EMPTY, 42}, {JERR_INPUT_EOF, 43}, {JERR_MISMATCHED_QUANT_TABLE, 44},
    {JERR_MISSING_DATA, 45}, {JERR_MODE_CHANGE, 46}, {JERR_NOTIMPL, 47}, {JERR_NOT_COMPILED, 48},
    {JERR_NO_BACKING_STORE, 49}, {JERR_NO_HUFF_TABLE, 50}, {JERR_NO_IMAGE, 51}, {JERR_NO_QUANT_TABLE, 52},
    {JERR_NO_SOI, 53}, {JERR_OUT_OF_MEMORY, 54}, {JERR_QUANT_COMPONENTS, 55}, {JERR_QUANT_FEW_COLORS, 56},
    {JERR_QUANT_MANY_COLORS, 57}, {JERR_SOF_DUPLICATE, 58}, {JERR_SOF_NO_SOS, 59}, {JERR_SOF_UNSUPPORTED, 60},
    {JERR_SOI_DUPLICATE, 61}, {JERR_SOS_NO_SOF, 62}, {JERR_TFILE_CREATE, 63}, {JERR_TFILE_READ, 64},
    {JERR_TFILE_SEEK, 65}, {JERR_TFILE_WRITE, 66}, {JERR_TOO_LITTLE_DATA, 67}, {JERR_UNKNOWN_MARKER, 68},
    {JERR_VIRTUAL_BUG, 69}, {JERR_WIDTH_OVERFLOW, 70}, {JERR_XMS_READ, 71}, {JERR_XMS_WRITE, 72},
    // Warnings this system treats as failures: the data ended early.
    {JWRN_HIT_MARKER, 43}, {JWRN_JPEG_EOF, 43},
};

}  // namespace

// Must run before jpeg_create_*, which can already fail through info.err. jpeg_std_error fills in
// the whole manager, so our three handlers have to be set after it.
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
    // max_memory_to_use is a signed long; the bound keeps a huge limit from turning negative in
    // the cast.
    info.mem->max_memory_to_use = static_cast<long>(std::min<std::size_t>(decodeLimits().memory, 0x7FFFFFFFFFFFFFFF));
}

// noinline: the setjmp frame is this function's own, with nothing in it that
// changes before a jump comes back.
__attribute__((noinline)) int runJpegStage(JpegErrors& errors, void (*stage)(void* context), void* context) noexcept {
    // setjmp returns 0 on the direct call and 1 when onError jumps back.
    if (setjmp(errors.jump)) return errors.code != 0 ? errors.code : -1;  // -1: never read a failure as success
    stage(context);
    return 0;
}

// Running out of memory is told apart by libjpeg's number before the table is consulted. A number
// without an entry, such as the -1 of runJpegStage, is reported as "JPEG error #0".
void throwJpegFailure(int code) {
    if (code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE) throw ole::Error("Out of system resources");
    int number = 0;
    for (const auto& [symbol, n] : kFaultNumbers)
        if (symbol == code) number = n;
    throw ole::Error("JPEG error #" + std::to_string(number));
}

}  // namespace gdi
