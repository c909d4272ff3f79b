// Text between the script engine and the automation world.
//
// The engine keeps strings as 16-bit code units written in the CESU-8 form
// (each surrogate on its own); text it reads from C may also hold plain UTF-8
// sequences above U+FFFF. Automation strings are UTF-16 and the console wants
// UTF-8, so every crossing goes through these helpers.
#pragma once

#include <string>
#include <string_view>

#include <duktape.h>

namespace host {

// The engine's internal bytes as UTF-16 (code points above U+FFFF become
// surrogate pairs; undecodable bytes become U+FFFD).
std::u16string engineToUtf16(std::string_view engineBytes);
// UTF-16 in the engine's internal form: every code unit on its own.
std::string utf16ToEngine(std::u16string_view text);
// UTF-8 (a script file, a command-line argument) in the engine's internal form.
std::string utf8ToEngine(std::string_view utf8);

// The string at idx (no coercion: a non-string reads as empty).
std::u16string getUtf16(duk_context* ctx, duk_idx_t idx);
std::string getUtf8(duk_context* ctx, duk_idx_t idx);
void pushUtf16(duk_context* ctx, std::u16string_view text);
void pushUtf8(duk_context* ctx, std::string_view utf8);

}  // namespace host
