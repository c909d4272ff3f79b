/*
 * Works out a MIME type from a file's name and content, and the icon names to try for a type.
 * mimeTypeOf asks stat first, then the glob patterns, and reads the head of the file only when no
 * pattern fits; the magic rules, then a look for control bytes, decide from that head.
 * iconNamesFor walks from a type to its parents. The tables are function-local statics, filled at
 * first use and kept while the process runs, so later changes on disk are not seen. A table file
 * that cannot be opened gives an empty table, not an error.
 */
#include "platform/shell/MimeDatabase.h"

#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace shell {

namespace {

const char* const kMimeDir = "/usr/share/mime/";
constexpr std::size_t kMaxHead = 65536;  // magic rules look no further into a file

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// ---- globs2: "weight:type:pattern[:flags]" ----

struct Glob {
    int weight;
    std::string type;
    std::string pattern;
    bool caseSensitive;
};

// Keeps the order of the file, which typeFromName relies on to settle ties. A line such as
// "50:text/x-csrc:*.c:cs" splits into four fields; one with fewer than three is skipped.
std::vector<Glob> readGlobs() {
    std::vector<Glob> globs;
    std::ifstream in(std::string(kMimeDir) + "globs2");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::stringstream ss(line);
        for (std::string f; std::getline(ss, f, ':');) fields.push_back(f);
        if (fields.size() < 3) continue;
        bool cs = fields.size() > 3 && fields[3].find("cs") != std::string::npos;
        globs.push_back({std::atoi(fields[0].c_str()), fields[1], fields[2], cs});
    }
    return globs;
}

// The best pattern for a file name: highest weight, then longest pattern.
std::string typeFromName(const std::string& name) {
    // best points into this vector, which must therefore stay unchanged after it is filled.
    static const std::vector<Glob> globs = readGlobs();
    const std::string folded = lower(name);
    const Glob* best = nullptr;
    for (const Glob& g : globs) {
        // Only the name is folded, never the pattern, so a pattern without the cs flag has to be
        // in lower case to match.
        const std::string& subject = g.caseSensitive ? name : folded;
        if (fnmatch(g.pattern.c_str(), subject.c_str(), 0) != 0) continue;
        // At equal weight "*.tar.gz" (8 characters) beats "*.gz" (4) for "a.tar.gz". Both
        // comparisons are strict, so on a full tie the pattern read first stays.
        if (!best || g.weight > best->weight || (g.weight == best->weight && g.pattern.size() > best->pattern.size()))
            best = &g;
    }
    return best ? best->type : std::string();
}

// ---- magic: "[priority:type]" sections of "[indent]>offset=<len16>value[&mask][~word][+range]" ----

struct MagicRule {
    int indent = 0;
    // Matching is tried at range successive starts: offset 4 with range 3 tries bytes 4, 5 and 6.
    // The default of 1 tries offset alone.
    std::uint32_t offset = 0;
    std::uint32_t range = 1;
    std::string value;
    std::string mask;  // empty: all bits
};

struct MagicSection {
    int priority = 0;
    std::string type;
    std::vector<MagicRule> rules;
};

// Stops before the first character that is not a digit and leaves it for the caller to check.
// Without digits n becomes 0 and the result is false.
bool readNumber(std::istream& in, std::uint32_t& n) {
    n = 0;
    bool any = false;
    while (std::isdigit(in.peek())) {
        n = n * 10 + static_cast<std::uint32_t>(in.get() - '0');
        any = true;
    }
    return any;
}

// Values of 2- or 4-byte words are stored big-endian; this host reads them little-endian.
void swapWords(std::string& s, std::uint32_t word) {
    if (word != 2 && word != 4) return;
    // With word 2 the bytes 01 02 03 04 become 02 01 04 03. Bytes at the end that do not fill a
    // word stay as they are.
    for (std::size_t i = 0; i + word <= s.size(); i += word) std::reverse(s.begin() + i, s.begin() + i + word);
}

// Reads one rule up to and including its newline. The value and mask are binary and may hold
// newlines themselves, so they are read by length and the file cannot be split into lines first.
// On false the stream is left in mid-rule, and the caller has to stop reading.
bool readRule(std::istream& in, MagicRule& rule) {
    std::uint32_t indent = 0;
    // The indent may be left out and then counts as 0, so the result is not checked here.
    readNumber(in, indent);
    if (in.get() != '>') return false;
    rule.indent = static_cast<int>(indent);
    if (!readNumber(in, rule.offset) || in.get() != '=') return false;
    int hi = in.get(), lo = in.get();
    if (hi < 0 || lo < 0) return false;
    // The length is two bytes, high one first: 1 and 4 give 260.
    std::size_t length = (static_cast<std::size_t>(hi) << 8) | static_cast<std::size_t>(lo);
    rule.value.resize(length);
    if (!in.read(rule.value.data(), static_cast<std::streamsize>(length))) return false;
    std::uint32_t word = 1;
    for (;;) {
        int c = in.get();
        if (c == '&') {
            // The mask has no length of its own; it is as long as the value, which lets
            // ruleMatches index both with the same i.
            rule.mask.resize(length);
            if (!in.read(rule.mask.data(), static_cast<std::streamsize>(length))) return false;
        } else if (c == '~') {
            readNumber(in, word);
        } else if (c == '+') {
            readNumber(in, rule.range);
        } else {
            if (c != '\n') return false;
            break;
        }
    }
    // Swapping waits until the whole rule is read, because the word size can follow the value and
    // mask it applies to.
    swapWords(rule.value, word);
    swapWords(rule.mask, word);
    return true;
}

std::vector<MagicSection> readMagic() {
    std::vector<MagicSection> sections;
    std::ifstream in(std::string(kMimeDir) + "magic", std::ios::binary);
    std::string signature;
    // The signature ends in a NUL byte before the newline, so the length 11 is given explicitly; a
    // plain literal would be cut off at the NUL.
    if (!std::getline(in, signature) || signature != std::string("MIME-Magic\0", 11)) return sections;
    while (in.peek() != EOF) {
        if (in.peek() == '[') {
            in.get();
            std::string header;
            if (!std::getline(in, header) || header.empty() || header.back() != ']') break;
            header.pop_back();
            auto colon = header.find(':');
            if (colon == std::string::npos) break;
            // For "[50:image/png]" atoi stops at the colon and gives 50, and the rest after the
            // colon is the type. Rules that follow are added to this last section.
            sections.push_back({std::atoi(header.c_str()), header.substr(colon + 1), {}});
            continue;
        }
        MagicRule rule;
        if (sections.empty() || !readRule(in, rule)) break;  // a file we cannot follow: stop where we are
        sections.back().rules.push_back(std::move(rule));
    }
    // Highest priority first; the file is written that way, but make sure.
    std::stable_sort(sections.begin(), sections.end(),
                     [](const MagicSection& a, const MagicSection& b) { return a.priority > b.priority; });
    return sections;
}

bool ruleMatches(const MagicRule& rule, const std::string& head) {
    const std::size_t n = rule.value.size();
    if (n == 0) return false;
    for (std::uint32_t r = 0; r < rule.range; ++r) {
        std::size_t at = static_cast<std::size_t>(rule.offset) + r;
        // Later starts lie even further on, so once the value no longer fits in the head none of
        // them can fit either.
        if (at + n > head.size()) return false;
        bool same = true;
        for (std::size_t i = 0; i < n && same; ++i) {
            unsigned char m = rule.mask.empty() ? 0xFF : static_cast<unsigned char>(rule.mask[i]);
            // XOR leaves the bits that differ and the mask drops those that do not count.
            same = ((static_cast<unsigned char>(head[at + i]) ^ static_cast<unsigned char>(rule.value[i])) & m) == 0;
        }
        if (same) return true;
    }
    return false;
}

// A rule matches with its nested rules: when it has any, one of them must match too.
bool treeMatches(const std::vector<MagicRule>& rules, std::size_t& i, const std::string& head) {
    const MagicRule& rule = rules[i++];
    bool matched = ruleMatches(rule, head);
    bool hasChildren = false, childMatched = false;
    // The nested rules are walked even if this rule failed, since i has to end up past the whole
    // subtree. With indents 0, 1, 1, 0 a call at index 0 returns with i at 3, the next top-level
    // rule.
    while (i < rules.size() && rules[i].indent > rule.indent) {
        hasChildren = true;
        bool m = treeMatches(rules, i, head);
        childMatched = childMatched || m;
    }
    return matched && (!hasChildren || childMatched);
}

std::string typeFromContent(const std::string& head) {
    static const std::vector<MagicSection> sections = readMagic();
    // Sections come in descending priority and top-level rules are alternatives, so the first tree
    // that matches decides.
    for (const MagicSection& s : sections) {
        std::size_t i = 0;
        while (i < s.rules.size())
            if (treeMatches(s.rules, i, head)) return s.type;
    }
    return {};
}

// Judges the first 128 bytes only. Bytes of 128 and above pass, so UTF-8 and other 8-bit text
// counts as text.
bool looksLikeText(const std::string& head) {
    std::size_t n = std::min<std::size_t>(head.size(), 128);
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(head[i]);
        if (c == 0 || (c < 32 && c != '\n' && c != '\r' && c != '\t' && c != '\f' && c != 27)) return false;
    }
    return true;
}

std::string readHead(const std::string& path) {
    std::string head(kMaxHead, '\0');
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    std::size_t n = std::fread(head.data(), 1, head.size(), f);
    std::fclose(f);
    head.resize(n);
    return head;
}

// ---- type relations and icon names ----

std::map<std::string, std::string> readPairs(const char* file, char separator) {
    std::map<std::string, std::string> pairs;
    std::ifstream in(std::string(kMimeDir) + file);
    std::string line;
    while (std::getline(in, line)) {
        auto at = line.find(separator);
        if (at == std::string::npos || line.empty() || line[0] == '#') continue;
        // emplace keeps the first entry for a key, so a type listed with several parents is
        // followed to the first one only.
        pairs.emplace(line.substr(0, at), line.substr(at + 1));
    }
    return pairs;
}

}  // namespace

std::string mimeTypeOf(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return {};
    if (S_ISDIR(st.st_mode)) return "inode/directory";
    auto slash = path.find_last_of('/');
    std::string type = typeFromName(slash == std::string::npos ? path : path.substr(slash + 1));
    if (!type.empty()) return type;
    std::string head = readHead(path);
    if (head.empty()) return "application/x-zerosize";
    type = typeFromContent(head);
    if (!type.empty()) return type;
    return looksLikeText(head) ? "text/plain" : "application/octet-stream";
}

std::vector<std::string> iconNamesFor(const std::string& mimeType) {
    static const std::map<std::string, std::string> aliases = readPairs("aliases", ' ');
    static const std::map<std::string, std::string> parents = readPairs("subclasses", ' ');
    static const std::map<std::string, std::string> icons = readPairs("icons", ':');
    static const std::map<std::string, std::string> generic = readPairs("generic-icons", ':');

    std::vector<std::string> names;
    auto add = [&names](const std::string& name) {
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    };
    std::string type = mimeType;
    if (auto a = aliases.find(type); a != aliases.end()) type = a->second;
    // The type, then what it is a kind of (a C source is a kind of plain text).
    for (int depth = 0; depth < 8 && !type.empty(); ++depth) {
        if (auto i = icons.find(type); i != icons.end()) add(i->second);
        std::string dashed = type;
        std::replace(dashed.begin(), dashed.end(), '/', '-');
        add(dashed);
        if (auto g = generic.find(type); g != generic.end()) add(g->second);
        auto p = parents.find(type);
        type = p == parents.end() ? std::string() : p->second;
    }
    // Taken from the type as passed in, not from its alias or parents: "image/png" ends with
    // "image-x-generic", then "application-x-generic".
    std::string media = mimeType.substr(0, mimeType.find('/'));
    add(media + "-x-generic");
    add(media == "text" ? "text-x-generic" : "application-x-generic");
    return names;
}

}  // namespace shell
