// The scripting runtime's numbered errors, as scripts written for the Windows
// Script Host test them: "File not found" is run-time error 53, which a script
// reads as e.number == 0x800A0035 (negative: -2146828235), the HRESULT of the
// control facility with the error in its low word.
#pragma once

#include <exception>
#include <string>

#include <duktape.h>

#include "platform/ole/Types.h"

namespace host {

enum class RuntimeError : int {
    InvalidCall = 5,             // "Invalid procedure call or argument"
    OutOfMemory = 7,             // "Out of memory"
    SubscriptOutOfRange = 9,     // "Subscript out of range"
    TypeMismatch = 13,           // "Type mismatch"
    BadFileNameOrNumber = 52,    // "Bad file name or number"
    FileNotFound = 53,           // "File not found"
    BadFileMode = 54,            // "Bad file mode"
    DeviceIO = 57,               // "Device I/O error"
    FileAlreadyExists = 58,      // "File already exists"
    DiskFull = 61,               // "Disk full"
    InputPastEnd = 62,           // "Input past end of file"
    PermissionDenied = 70,       // "Permission denied"
    PathFileAccess = 75,         // "Path/File access error"
    PathNotFound = 76,           // "Path not found"
    ObjectRequired = 424,        // "Object required"
    CannotCreateObject = 429,    // "Automation server can't create object"
    FileNameOrClassNotFound = 432,  // "File name or class name not found during Automation operation"
    NotSupported = 438,          // "Object doesn't support this property or method"
    NotACollection = 451,        // "Object not a collection"
    VBArrayExpected = 5013,      // "VBArray expected"
    EnumeratorExpected = 5015,   // "Enumerator object expected"
};

// 0x800A0000 | code.
HRESULT runtimeHresult(RuntimeError code);
const char* runtimeText(RuntimeError code);

// A failure of a host object's member; the object's dispatch turns it into
// DISP_E_EXCEPTION with the number and text above.
class RuntimeFailure : public std::exception {
public:
    explicit RuntimeFailure(RuntimeError code) : code_(code) {}
    RuntimeError code() const { return code_; }
    const char* what() const noexcept override { return runtimeText(code_); }

private:
    RuntimeError code_;
};

// Pushes the script Error of a run-time error raised by the host itself
// (number, description and source as for a failed automation call).
void pushRuntimeError(duk_context* ctx, RuntimeError code, const std::string& source);

}  // namespace host
