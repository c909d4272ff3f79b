// The system's error type. Members throw it; the guard around every member
// turns it into the thread's error info and a failed HRESULT.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/ole/Export.h"
#include "platform/ole/Types.h"

namespace ole {

// Visible so that one type identity is shared by every library that throws or
// catches it.
class PIX_EXPORT Error : public std::runtime_error {
public:
    // message is UTF-8; code is what the member returns (E_UNEXPECTED unless the
    // error carries a negative status of its own).
    explicit Error(const std::string& message, HRESULT code = E_UNEXPECTED)
        : std::runtime_error(message), code_(code) {}
    HRESULT code() const { return code_; }

private:
    HRESULT code_;
};

// A declared member that has not been built yet: an honest gap.
class PIX_EXPORT NotImplemented : public Error {
public:
    NotImplemented() : Error("Not implemented", E_NOTIMPL) {}
};

}  // namespace ole
