// A text stream of the file system object, and the host's standard streams:
// UTF-8 text read by lines, characters or whole, or written. Lines end with a
// line feed; a carriage return before it belongs to the line end when reading.
//
// Members: ReadLine, ReadAll, Read(Characters), Skip(Characters), SkipLine,
// AtEndOfStream, AtEndOfLine, Line, Column, Write(Text), WriteLine([Text]),
// WriteBlankLines(Lines), Close.
#pragma once

#include <cstdio>
#include <span>
#include <string>

#include "host/HostDispatch.h"

namespace host {

class TextStream final : public HostDispatch<TextStream> {
public:
    enum class Mode { Read, Write };
    // owned: the stream closes the file; a borrowed one (the process's
    // standard streams) is only flushed.
    TextStream(std::FILE* file, Mode mode, bool owned);

    static std::span<const HostMember<TextStream>> members();

    ole::Variant readLine(const CallArgs&);
    ole::Variant readAll(const CallArgs&);
    ole::Variant read(const CallArgs&);
    ole::Variant skip(const CallArgs&);
    ole::Variant skipLine(const CallArgs&);
    ole::Variant atEndOfStream(const CallArgs&);
    ole::Variant atEndOfLine(const CallArgs&);
    ole::Variant line(const CallArgs&);
    ole::Variant column(const CallArgs&);
    ole::Variant write(const CallArgs&);
    ole::Variant writeLine(const CallArgs&);
    ole::Variant writeBlankLines(const CallArgs&);
    ole::Variant close(const CallArgs&);

private:
    ~TextStream() override;
    std::FILE* reading();
    std::FILE* writing();
    int next(std::FILE* f);     // the next byte, counting lines and columns; EOF at the end
    int peekByte(std::FILE* f);
    void skipByteOrderMark();
    void put(const std::string& text);
    // Reads one character's bytes into out (nothing at the end).
    bool readCharacter(std::FILE* f, std::string& out);

    std::FILE* file_;
    Mode mode_;
    bool owned_;
    bool started_ = false;
    std::int32_t line_ = 1;
    std::int32_t column_ = 1;
};

}  // namespace host
