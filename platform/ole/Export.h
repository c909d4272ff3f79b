// Marks the runtime's C++ classes and functions that clients and the server
// reach across the libpixmora-rt.so boundary; everything else stays hidden.
#pragma once

#define PIX_EXPORT __attribute__((visibility("default")))
