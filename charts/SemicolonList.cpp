/*
 * Walks the text once with a forward-only cursor, choosing quoted or plain reading by an item's
 * first character. Every pass of the loop moves on: a plain item is empty only at a semicolon, and
 * that semicolon is then skipped.
 */
#include "charts/SemicolonList.h"

namespace charts {

namespace {

constexpr char kQuote = '"';
constexpr char kDelimiter = ';';

// Codes 1 to 32: blanks and control characters. Bytes of 128 and above
// (every byte of a UTF-8 sequence) belong to items.
bool isBlank(char c) {
    const auto code = static_cast<unsigned char>(c);
    return code >= 1 && code <= 32;
}

class Reader {
public:
    // Without a NUL, find gives npos and substr keeps the whole text. Only a view is held, so the
    // caller's text must outlive the Reader.
    explicit Reader(std::string_view text) : text_(text.substr(0, text.find('\0'))) {}

    bool atEnd() const { return pos_ >= text_.size(); }
    char peek() const { return text_[pos_]; }
    bool endsAfterThis() const { return pos_ + 1 >= text_.size(); }

    void skipBlanks() {
        while (!atEnd() && isBlank(peek())) ++pos_;
    }

    // After the opening quote: up to the next lone quote, "" standing for one.
    std::string quoted() {
        ++pos_;
        std::string item;
        while (!atEnd()) {
            const char c = text_[pos_++];
            if (c != kQuote) {
                item += c;
            } else if (!atEnd() && peek() == kQuote) {
                item += kQuote;
                ++pos_;
            } else {
                // Text right behind the closing quote starts a new item: "a"b gives a and b.
                break;
            }
        }
        return item;
    }

    std::string plain() {
        const std::size_t start = pos_;
        while (!atEnd() && !isBlank(peek()) && peek() != kDelimiter) ++pos_;
        return std::string(text_.substr(start, pos_ - start));
    }

    void skip() { ++pos_; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

std::vector<std::string> splitSemicolonList(std::string_view text) {
    std::vector<std::string> items;
    Reader in(text);
    in.skipBlanks();
    while (!in.atEnd()) {
        items.push_back(in.peek() == kQuote ? in.quoted() : in.plain());
        in.skipBlanks();
        if (!in.atEnd() && in.peek() == kDelimiter) {
            // For "a;" this adds the empty second item; in "a; " a blank follows the semicolon, so
            // the result is a alone.
            if (in.endsAfterThis()) items.emplace_back();
            in.skip();
            in.skipBlanks();
        }
    }
    return items;
}

}  // namespace charts
