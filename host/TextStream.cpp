/*
 * Reads or writes UTF-8 text over a C FILE for scripts, keeping the current line and column as it
 * goes. Members that read get the file from reading() and those that write from writing(), which
 * refuse a closed stream or the wrong mode; the first read also drops a byte order mark. Bytes
 * then pass through next() or put(), the two places that move the counters. After close() the file
 * pointer is null, and further members raise an error, except another Close.
 */
#include "host/TextStream.h"

#include <cerrno>
#include <climits>
#include <utility>

namespace host {

namespace {

// What one read may gather before it is refused: a script's text, not a
// whole disk.
constexpr std::size_t kMaxText = 256u << 20;

using M = HostMember<TextStream>;
constexpr std::uint16_t GET = DISPATCH_PROPERTYGET, CALL = DISPATCH_METHOD;

const M kMembers[] = {
    {u"ReadLine", 1, CALL, 0, 0, &TextStream::readLine},
    {u"ReadAll", 2, CALL, 0, 0, &TextStream::readAll},
    {u"Read", 3, CALL, 1, 1, &TextStream::read},
    {u"Skip", 4, CALL, 1, 1, &TextStream::skip},
    {u"SkipLine", 5, CALL, 0, 0, &TextStream::skipLine},
    {u"AtEndOfStream", 6, GET, 0, 0, &TextStream::atEndOfStream},
    {u"AtEndOfLine", 7, GET, 0, 0, &TextStream::atEndOfLine},
    {u"Line", 8, GET, 0, 0, &TextStream::line},
    {u"Column", 9, GET, 0, 0, &TextStream::column},
    {u"Write", 10, CALL, 1, 1, &TextStream::write},
    {u"WriteLine", 11, CALL, 0, 1, &TextStream::writeLine},
    {u"WriteBlankLines", 12, CALL, 1, 1, &TextStream::writeBlankLines},
    {u"Close", 13, CALL, 0, 0, &TextStream::close},
};

// Tells the second and later bytes of a UTF-8 character, 10xxxxxx in binary. EOF is not one, so
// loops that test a peeked byte stop at the end of the file.
bool continuationByte(int c) { return (c & 0xC0) == 0x80; }

// Reads errno, so callers set it to 0 before the operation; otherwise an old ENOSPC could be
// reported as a full disk.
[[noreturn]] void writeFailed() {
    throw RuntimeFailure(errno == ENOSPC ? RuntimeError::DiskFull : RuntimeError::DeviceIO);
}

// Zero is a valid count; only negative ones are refused.
std::int32_t countArgument(const CallArgs& args) {
    const std::int32_t n = args.integer(0, 0);
    if (n < 0) throw RuntimeFailure(RuntimeError::InvalidCall);
    return n;
}

}  // namespace

TextStream::TextStream(std::FILE* file, Mode mode, bool owned) : file_(file), mode_(mode), owned_(owned) {}

// A failure to flush goes unreported here, as a destructor has no way to tell the script; Close
// does report it.
TextStream::~TextStream() {
    if (!file_) return;
    if (owned_)
        std::fclose(file_);
    else
        std::fflush(file_);
}

std::span<const HostMember<TextStream>> TextStream::members() { return kMembers; }

std::FILE* TextStream::reading() {
    if (!file_) throw RuntimeFailure(RuntimeError::BadFileNameOrNumber);
    if (mode_ != Mode::Read) throw RuntimeFailure(RuntimeError::BadFileMode);
    // Done at the first read and not when opening, so it runs once whichever reading member comes
    // first.
    if (!started_) skipByteOrderMark();
    return file_;
}

std::FILE* TextStream::writing() {
    if (!file_) throw RuntimeFailure(RuntimeError::BadFileNameOrNumber);
    if (mode_ != Mode::Write) throw RuntimeFailure(RuntimeError::BadFileMode);
    return file_;
}

// A file saved with a byte order mark reads without it.
void TextStream::skipByteOrderMark() {
    started_ = true;
    // Borrowed streams are left alone: they may be a pipe or terminal, where the seek back to the
    // start would not work.
    if (!owned_) return;
    const int a = std::getc(file_);
    if (a == 0xEF) {
        const int b = std::getc(file_);
        if (b == 0xBB) {
            const int c = std::getc(file_);
            if (c == 0xBF) return;
            // A partial match is ordinary text, so reading restarts at byte 0. The bytes were
            // taken with getc, not next(), so the column has not moved.
            std::fseek(file_, 0, SEEK_SET);
            return;
        }
        std::fseek(file_, 0, SEEK_SET);
        return;
    }
    if (a != EOF) std::ungetc(a, file_);
}

int TextStream::peekByte(std::FILE* f) {
    const int c = std::getc(f);
    if (c != EOF) std::ungetc(c, f);
    return c;
}

// Counts characters, not bytes: for C3 A9 the first byte moves the column by one and the second
// leaves it. Both counters stop at INT32_MAX instead of overflowing.
int TextStream::next(std::FILE* f) {
    const int c = std::getc(f);
    if (c == '\n') {
        if (line_ < INT32_MAX) ++line_;
        column_ = 1;
    } else if (c != EOF && !continuationByte(c) && column_ < INT32_MAX) {
        ++column_;
    }
    return c;
}

// Takes one byte and then the continuation bytes that follow it, so a character is never split
// between two reads. The bytes are not checked to be valid UTF-8.
bool TextStream::readCharacter(std::FILE* f, std::string& out) {
    const int c = next(f);
    if (c == EOF) return false;
    out += static_cast<char>(c);
    while (continuationByte(peekByte(f))) out += static_cast<char>(next(f));
    return true;
}

ole::Variant TextStream::readLine(const CallArgs&) {
    std::FILE* f = reading();
    // Tells the end of the stream from an empty line: at the end this throws, while a lone line
    // feed returns "".
    if (peekByte(f) == EOF) throw RuntimeFailure(RuntimeError::InputPastEnd);
    std::string text;
    for (int c; (c = next(f)) != EOF && c != '\n';) {
        if (text.size() >= kMaxText) throw RuntimeFailure(RuntimeError::OutOfMemory);
        text += static_cast<char>(c);
    }
    // Only one carriage return is dropped, and also from a last line that has no line feed: "ab\r"
    // gives "ab".
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return ole::Variant(text);
}

ole::Variant TextStream::readAll(const CallArgs&) {
    std::FILE* f = reading();
    if (peekByte(f) == EOF) throw RuntimeFailure(RuntimeError::InputPastEnd);
    std::string text;
    for (int c; (c = next(f)) != EOF;) {
        if (text.size() >= kMaxText) throw RuntimeFailure(RuntimeError::OutOfMemory);
        text += static_cast<char>(c);
    }
    return ole::Variant(text);
}

ole::Variant TextStream::read(const CallArgs& args) {
    std::FILE* f = reading();
    const std::int32_t n = countArgument(args);
    // Read(0) at the end returns an empty text; a positive count there is an error. When fewer
    // characters remain than asked, the loop below stops and returns those.
    if (n > 0 && peekByte(f) == EOF) throw RuntimeFailure(RuntimeError::InputPastEnd);
    std::string text;
    for (std::int32_t i = 0; i < n; ++i) {
        if (text.size() >= kMaxText) throw RuntimeFailure(RuntimeError::OutOfMemory);
        if (!readCharacter(f, text)) break;
    }
    return ole::Variant(text);
}

ole::Variant TextStream::skip(const CallArgs& args) {
    std::FILE* f = reading();
    const std::int32_t n = countArgument(args);
    std::string scratch;
    for (std::int32_t i = 0; i < n; ++i) {
        scratch.clear();
        // Unlike Read, running out partway is an error, and the characters already passed stay
        // consumed.
        if (!readCharacter(f, scratch)) throw RuntimeFailure(RuntimeError::InputPastEnd);
    }
    return {};
}

// Stores nothing, so a line of any length can be skipped without the kMaxText limit.
ole::Variant TextStream::skipLine(const CallArgs&) {
    std::FILE* f = reading();
    if (peekByte(f) == EOF) throw RuntimeFailure(RuntimeError::InputPastEnd);
    for (int c; (c = next(f)) != EOF && c != '\n';) {
    }
    return {};
}

ole::Variant TextStream::atEndOfStream(const CallArgs&) { return ole::Variant(peekByte(reading()) == EOF); }

ole::Variant TextStream::atEndOfLine(const CallArgs&) {
    std::FILE* f = reading();
    const int c = peekByte(f);
    if (c == '\r') {
        std::getc(f);
        const int after = peekByte(f);
        std::ungetc('\r', f);
        return ole::Variant(after == '\n' || after == EOF);
    }
    // The end of the stream counts as the end of a line, so a script loop waiting for it also
    // stops on a last line without a line feed.
    return ole::Variant(c == '\n' || c == EOF);
}

ole::Variant TextStream::line(const CallArgs&) {
    if (!file_) throw RuntimeFailure(RuntimeError::BadFileNameOrNumber);
    return ole::Variant(line_);
}

ole::Variant TextStream::column(const CallArgs&) {
    if (!file_) throw RuntimeFailure(RuntimeError::BadFileNameOrNumber);
    return ole::Variant(column_);
}

// A successful fwrite may only have filled the buffer, so a full disk can first show up in a later
// write or in Close. The counters move only after the whole text was accepted.
void TextStream::put(const std::string& text) {
    std::FILE* f = writing();
    errno = 0;
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), f) != text.size()) writeFailed();
    for (const char c : text) {
        if (c == '\n') {
            if (line_ < INT32_MAX) ++line_;
            column_ = 1;
        } else if (!continuationByte(static_cast<unsigned char>(c)) && column_ < INT32_MAX) {
            ++column_;
        }
    }
}

ole::Variant TextStream::write(const CallArgs& args) {
    put(args.text(0));
    return {};
}

ole::Variant TextStream::writeLine(const CallArgs& args) {
    put(args.text(0) + "\n");
    return {};
}

ole::Variant TextStream::writeBlankLines(const CallArgs& args) {
    const std::int32_t n = countArgument(args);
    // Checks the stream even when the count is 0, as the loop would then never reach put().
    writing();
    for (std::int32_t i = 0; i < n; ++i) put("\n");
    return {};
}

ole::Variant TextStream::close(const CallArgs&) {
    if (!file_) return {};
    // Clears the pointer before closing, so even if this throws the stream counts as closed and
    // the destructor won't touch the file again.
    std::FILE* f = std::exchange(file_, nullptr);
    errno = 0;
    // fclose and fflush write out what is still buffered, which makes this the last chance to
    // report lost output. Failures on a reading stream are ignored, since no text is lost.
    const bool failed = owned_ ? std::fclose(f) != 0 : (mode_ == Mode::Write && std::fflush(f) != 0);
    if (failed && mode_ == Mode::Write) writeFailed();
    return {};
}

}  // namespace host
