/*
 * Turns a run-time error code into the number and the text a script sees. pushRuntimeError joins
 * the two with the caller's source and hands them to pushCallFailure, while RuntimeFailure::what
 * takes its message from runtimeText alone.
 */
#include "host/RuntimeError.h"

#include "host/CallFailure.h"

namespace host {

// The code must fit in the low 16 bits, or the OR would alter the facility above it.
// ObjectRequired, 424 or 0x1A8, gives 0x800A01A8.
HRESULT runtimeHresult(RuntimeError code) {
    return static_cast<HRESULT>(0x800A0000u | static_cast<unsigned>(code));
}

// The results are string literals, so callers may keep the pointer and need not free it.
const char* runtimeText(RuntimeError code) {
    switch (code) {
        case RuntimeError::InvalidCall: return "Invalid procedure call or argument";
        case RuntimeError::OutOfMemory: return "Out of memory";
        case RuntimeError::SubscriptOutOfRange: return "Subscript out of range";
        case RuntimeError::TypeMismatch: return "Type mismatch";
        case RuntimeError::BadFileNameOrNumber: return "Bad file name or number";
        case RuntimeError::FileNotFound: return "File not found";
        case RuntimeError::BadFileMode: return "Bad file mode";
        case RuntimeError::DeviceIO: return "Device I/O error";
        case RuntimeError::FileAlreadyExists: return "File already exists";
        case RuntimeError::DiskFull: return "Disk full";
        case RuntimeError::InputPastEnd: return "Input past end of file";
        case RuntimeError::PermissionDenied: return "Permission denied";
        case RuntimeError::PathFileAccess: return "Path/File access error";
        case RuntimeError::PathNotFound: return "Path not found";
        case RuntimeError::ObjectRequired: return "Object required";
        case RuntimeError::CannotCreateObject: return "Automation server can't create object";
        case RuntimeError::FileNameOrClassNotFound:
            return "File name or class name not found during Automation operation";
        case RuntimeError::NotSupported: return "Object doesn't support this property or method";
        case RuntimeError::NotACollection: return "Object not a collection";
        case RuntimeError::VBArrayExpected: return "VBArray expected";
        case RuntimeError::EnumeratorExpected: return "Enumerator object expected";
    }
    // Reached only by a value cast to RuntimeError that matches no enumerator; with no default
    // case above, compilers can warn when a new one lacks its text.
    return "Unexpected error";
}

void pushRuntimeError(duk_context* ctx, RuntimeError code, const std::string& source) {
    pushCallFailure(ctx, {runtimeHresult(code), source, runtimeText(code)});
}

}  // namespace host
