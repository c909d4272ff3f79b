// The file-backed HKEY_CLASSES_ROOT.
//
// File format, UTF-8 text, one record per line:
//   pixmora-registry 1
//   key<TAB><path>
//   val<TAB><name><TAB><value>      (belongs to the key line above it)
//   end<TAB><number of key lines>
// Bytes below 0x20, 0x7F and '%' are written as %XX. The closing "end" line
// makes a cut-off file recognisable as corrupt.
#include "platform/ole/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/ole/Api.h"
#include "platform/ole/Error.h"

namespace ole {
namespace {

// Keeps a tree of keys and named values in one text file, which is read whole into a sorted map
// and written back whole. Writers go through a transaction: its constructor takes an exclusive
// lock and parses the file, edits touch only the map in memory, and commit replaces the file by a
// rename. Plain reads take no lock and rely on that rename to see either the old file or the new
// one. Lookups use lower-cased, normalised paths, while the spelling first written is kept for
// output. Errors travel as exceptions until the C entry points turn them into HRESULTs.
constexpr const char* kHeader = "pixmora-registry 1";

// Folds A to Z only; bytes of multi-byte UTF-8 characters pass unchanged. The length stays the
// same, which subkeys relies on when it cuts a prefix measured on the lower-cased path from the
// original one.
std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

// "\\a\\\\b\\" -> "a\\b": no empty path elements.
std::string normaliseKey(std::string_view key) {
    std::string out;
    std::size_t i = 0;
    while (i < key.size()) {
        std::size_t j = key.find('\\', i);
        if (j == std::string_view::npos) j = key.size();
        // Two separators in a row, or one at either end, give j == i and add nothing.
        if (j > i) {
            if (!out.empty()) out += '\\';
            out.append(key.substr(i, j - i));
        }
        i = j + 1;
    }
    return out;
}

// Escaping tabs and newlines keeps them free to separate fields and records: a tab inside a value
// becomes %09. The loop variable is unsigned so that UTF-8 bytes from 0x80 up are not taken for
// negative numbers below 0x20.
std::string escape(std::string_view s) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7F || c == '%') {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// The inverse of escape, strict about its form: hex digits must be upper case. On false, out may
// hold the part decoded so far.
bool unescape(std::string_view s, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7F) return false;  // written escaped, never raw
        if (c != '%') {
            out += s[i];
            continue;
        }
        // Both digits must be there: "%4" fails, while "%41" gives 4, then 4 * 16 + 1 = 0x41, the
        // letter A.
        if (i + 2 >= s.size()) return false;
        int v = 0;
        for (int k = 1; k <= 2; ++k) {
            const char c = s[i + k];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= c - '0';
            else if (c >= 'A' && c <= 'F') v |= c - 'A' + 10;
            else return false;
        }
        out += static_cast<char>(v);
        i += 2;
    }
    return true;
}

// A key with its values. The maps are indexed by lower-cased names, so the original spellings have
// to be stored beside them.
struct Key {
    std::string path;  // as first written
    std::map<std::string, std::pair<std::string, std::string>> values;  // lower name -> (name, value)
};

using Store = std::map<std::string, Key>;  // lower path -> key

[[noreturn]] void fail(const std::string& message) { throw Error(message, E_FAIL); }

// Builds the store from the file's text and throws on the first departure from the format, so a
// damaged file is never half accepted. The path serves only the error message.
Store parse(const std::string& text, const std::string& path) {
    Store store;
    if (text.empty()) return store;  // a fresh, empty file
    std::istringstream in(text);
    std::string line;
    const std::string corrupt = "The registry file " + path + " is corrupt";
    if (!std::getline(in, line) || line != kHeader) fail(corrupt);
    Key* current = nullptr;
    bool ended = false;
    std::size_t keys = 0;
    while (std::getline(in, line)) {
        // Nothing may follow the "end" line, not even an empty line.
        if (ended) fail(corrupt);
        const std::size_t t1 = line.find('\t');
        const std::string_view tag = std::string_view(line).substr(0, t1);
        const std::string_view rest = t1 == std::string::npos ? "" : std::string_view(line).substr(t1 + 1);
        if (tag == "key" && t1 != std::string::npos) {
            std::string p;
            // A stored path must already be in normal form, since lookups normalise the path they
            // are given and would never find an entry such as "A\\\\B".
            if (!unescape(rest, p) || normaliseKey(p) != p || p.empty()) fail(corrupt);
            current = &store[lowerAscii(p)];
            // A repeated key line adds to the same entry and leaves the first spelling in place.
            if (current->path.empty()) current->path = p;
            ++keys;
        } else if (tag == "val" && t1 != std::string::npos && current) {
            // A tab within the name was written as %09, so the first raw tab ends the name. A
            // second raw tab would land in the value, where unescape refuses it.
            const std::size_t t2 = rest.find('\t');
            std::string name, value;
            if (t2 == std::string_view::npos || !unescape(rest.substr(0, t2), name) ||
                !unescape(rest.substr(t2 + 1), value))
                fail(corrupt);
            // When a name occurs twice under a key, in whatever case, the later line wins.
            current->values[lowerAscii(name)] = {name, value};
        } else if (tag == "end" && t1 != std::string::npos) {
            // Compared as text, so "2" matches two key lines but "02" does not. The count covers
            // key lines, repeated ones included.
            if (rest != std::to_string(keys)) fail(corrupt);
            ended = true;
        } else {
            fail(corrupt);
        }
    }
    // Every line must have ended with a newline, the last one being "end".
    if (!ended || text.back() != '\n') fail(corrupt);
    return store;
}

// Writes one key line per entry, so the size of the store is the count parse expects after "end".
// The map's order puts a parent before its children and makes equal stores with equal spellings
// give equal text.
std::string serialise(const Store& store) {
    std::string out = std::string(kHeader) + "\n";
    for (const auto& [lower, key] : store) {
        out += "key\t" + escape(key.path) + "\n";
        for (const auto& [lname, nv] : key.values) out += "val\t" + escape(nv.first) + "\t" + escape(nv.second) + "\n";
    }
    out += "end\t" + std::to_string(store.size()) + "\n";
    return out;
}

// The whole file; an absent file is an empty text.
std::string readFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return {};
        fail("Cannot open the registry file " + path + ": " + std::strerror(errno));
    }
    std::string text;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved first, because close may change errno.
            const int e = errno;
            ::close(fd);
            fail("Cannot read the registry file " + path + ": " + std::strerror(e));
        }
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

// "/a/b" gives "/a", "/a" gives "/", and a bare file name gives ".".
std::string parentDir(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// mkdir -p; failures show up when the lock file or the temporary is created.
void makeDirs(const std::string& dir) {
    for (std::size_t i = 1; i <= dir.size(); ++i) {
        // For "/a/b" this makes "/a", then "/a/b"; starting at 1 skips the leading slash. A
        // directory that already exists just makes mkdir fail, which is ignored.
        if (i == dir.size() || dir[i] == '/') ::mkdir(dir.substr(0, i).c_str(), 0755);
    }
}

// A write may take only part of the data, so it continues from where the last one stopped. A
// result of 0 counts as failure, or the loop might never end.
bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Temporary beside the target, flushed, then renamed over it.
void writeAtomically(const std::string& path, const std::string& text) {
    const std::string dir = parentDir(path);
    makeDirs(dir);
    // In the same directory, because rename cannot cross file systems. mkstemp replaces the X's in
    // place, so tmp then holds the real name.
    std::string tmp = path + ".XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) fail("Cannot write the registry file " + path + ": " + std::strerror(errno));
    // mkstemp creates the file for its owner alone; 0644 lets other users read it. The data is
    // flushed before the rename, or a crash could leave the final name on incomplete contents.
    const bool ok = writeAll(fd, text) && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    const int e = errno;
    ::close(fd);
    if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
        // After a failed rename errno is still fresh; after an earlier failure it was saved in e
        // before close.
        const int why = ok ? errno : e;
        ::unlink(tmp.c_str());
        fail("Cannot write the registry file " + path + ": " + std::strerror(why));
    }
    // Make the rename itself durable.
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // By now the new file is in place, so a directory that cannot be opened or flushed is not
    // reported as an error.
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

}  // namespace

// An environment variable that is set but empty counts as unset, here and in the functions below.
std::string registryPath() {
    if (const char* p = std::getenv("PIXMORA_REGISTRY"); p && *p) return p;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/share/pixmora/registry";
}

#ifndef PIXMORA_SYSTEM_REGISTRY
#define PIXMORA_SYSTEM_REGISTRY "/var/lib/pixmora/registry"
#endif

std::string systemRegistryPath() {
    if (const char* p = std::getenv("PIXMORA_SYSTEM_REGISTRY"); p && *p) return p;
    return PIXMORA_SYSTEM_REGISTRY;
}

// Empty means no second file to consult. That is so when only the own registry is redirected,
// which keeps system entries out of its answers, and when both paths are equal, which saves
// reading the same file twice.
std::string fallbackRegistryPath() {
    const char* own = std::getenv("PIXMORA_REGISTRY");
    const char* system = std::getenv("PIXMORA_SYSTEM_REGISTRY");
    if (own && *own && !(system && *system)) return {};
    const std::string path = systemRegistryPath();
    return path == registryPath() ? std::string() : path;
}

// The state of one transaction. The lock descriptor stays open from constructor to destructor, so
// no other transaction on this path can change the file between the load and the commit.
struct RegistryTransaction::Impl {
    std::string path;
    int lockFd = -1;
    Store store;

    // The empty path is never stored, so asking for the root gives null.
    const Key* find(std::string_view key) const {
        const auto it = store.find(lowerAscii(normaliseKey(key)));
        return it == store.end() ? nullptr : &it->second;
    }

    // Finds or makes the key: "A\\B\\C" yields A, A\\B and A\\B\\C, and returns the last. Keys
    // that exist keep their spelling and values. A path of nothing but separators is refused.
    Key& create(std::string_view key) {
        const std::string p = normaliseKey(key);
        if (p.empty()) throw Error("Invalid registry key", E_INVALIDARG);
        Key* k = nullptr;
        // Parents first, so every prefix of a key exists as a key.
        for (std::size_t i = 0; i <= p.size(); ++i) {
            if (i == p.size() || p[i] == '\\') {
                const std::string part = p.substr(0, i);
                k = &store[lowerAscii(part)];
                if (k->path.empty()) k->path = part;
            }
        }
        return *k;
    }
};

RegistryTransaction::RegistryTransaction() : RegistryTransaction(registryPath()) {}

RegistryTransaction::RegistryTransaction(const std::string& path) : impl_(std::make_unique<Impl>()) {
    impl_->path = path;
    makeDirs(parentDir(path));
    // The lock is on a file of its own because commit replaces the registry file: a lock on that
    // would stay with the old file, and a newcomer could lock the new one at the same time.
    const std::string lockPath = path + ".lock";
    impl_->lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (impl_->lockFd < 0) fail("Cannot lock the registry file " + path + ": " + std::strerror(errno));
    int r;
    // Waits without limit and resumes after a signal. Each transaction opens its own descriptor,
    // so the lock also excludes others in this process; a thread must not open a second
    // transaction on a path while it holds one.
    while ((r = ::flock(impl_->lockFd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (r != 0) {
        const int e = errno;
        ::close(impl_->lockFd);
        fail("Cannot lock the registry file " + path + ": " + std::strerror(e));
    }
    // The destructor does not run when the constructor throws, so the descriptor has to be closed
    // by hand.
    try {
        impl_->store = parse(readFile(path), path);
    } catch (...) {
        ::close(impl_->lockFd);  // closing releases the lock
        throw;
    }
}

// Closing the descriptor releases the lock. Edits that were not committed are lost with the store.
RegistryTransaction::~RegistryTransaction() {
    if (impl_ && impl_->lockFd >= 0) ::close(impl_->lockFd);
}

void RegistryTransaction::createKey(std::string_view key) { impl_->create(key); }

// Makes the key and its parents if needed. Replacing a value also takes over the new spelling of
// its name.
void RegistryTransaction::setValue(std::string_view key, std::string_view name, std::string_view value) {
    Key& k = impl_->create(key);
    k.values[lowerAscii(name)] = {std::string(name), std::string(value)};
}

void RegistryTransaction::deleteKey(std::string_view key) {
    const std::string lower = lowerAscii(normaliseKey(key));
    // The root cannot be deleted; an empty path leaves the store as it is.
    if (lower.empty()) return;
    Store& s = impl_->store;
    s.erase(lower);
    // The separator keeps siblings out: deleting "a" removes "a\\b" but not "ab". The key itself
    // is erased separately, since names such as "a-x" sort between "a" and "a\\b".
    const std::string prefix = lower + "\\";
    for (auto it = s.lower_bound(prefix); it != s.end() && it->first.compare(0, prefix.size(), prefix) == 0;)
        it = s.erase(it);
}

// The key stays even when its last value goes; a missing key or value is no error.
void RegistryTransaction::deleteValue(std::string_view key, std::string_view name) {
    const auto it = impl_->store.find(lowerAscii(normaliseKey(key)));
    if (it != impl_->store.end()) it->second.values.erase(lowerAscii(name));
}

bool RegistryTransaction::keyExists(std::string_view key) const { return impl_->find(key) != nullptr; }

std::optional<std::string> RegistryTransaction::queryValue(std::string_view key, std::string_view name) const {
    const Key* k = impl_->find(key);
    if (!k) return std::nullopt;
    const auto it = k->values.find(lowerAscii(name));
    if (it == k->values.end()) return std::nullopt;
    return it->second.second;
}

// Direct children only, without their parent's path: with A, A\\B and A\\B\\C stored, "a" gives
// just "B". An empty key gives an empty prefix and so lists the top-level keys.
std::vector<std::string> RegistryTransaction::subkeys(std::string_view key) const {
    std::vector<std::string> out;
    const std::string lower = lowerAscii(normaliseKey(key));
    const std::string prefix = lower.empty() ? "" : lower + "\\";
    for (auto it = impl_->store.lower_bound(prefix); it != impl_->store.end(); ++it) {
        // Paths with a common prefix are adjacent in the sorted map, so the first mismatch ends
        // the search.
        if (it->first.compare(0, prefix.size(), prefix) != 0) break;
        const std::string_view rest = std::string_view(it->second.path).substr(prefix.size());
        if (!rest.empty() && rest.find('\\') == std::string_view::npos) out.emplace_back(rest);
    }
    return out;
}

// Writes the whole store while the lock is still held. The lock stays until the destructor, so
// further edits and another commit are possible.
void RegistryTransaction::commit() { writeAtomically(impl_->path, serialise(impl_->store)); }

namespace {

// Reads without the lock, so it creates neither directory nor lock file and works where the caller
// may only read.
std::optional<std::string> readValueFrom(const std::string& path, std::string_view key, std::string_view name) {
    const Store store = parse(readFile(path), path);
    const auto k = store.find(lowerAscii(normaliseKey(key)));
    if (k == store.end()) return std::nullopt;
    const auto v = k->second.values.find(lowerAscii(name));
    if (v == k->second.values.end()) return std::nullopt;
    return v->second.second;
}

}  // namespace

std::optional<std::string> readRegistryValue(std::string_view key, std::string_view name) {
    // A value found here wins even if it is empty. A corrupt file throws instead of falling
    // through to the system one.
    if (auto own = readValueFrom(registryPath(), key, name)) return own;
    const std::string system = fallbackRegistryPath();
    if (system.empty()) return std::nullopt;
    return readValueFrom(system, key, name);
}

}  // namespace ole

// ---------------------------------------------------------------------------
// C entry points

namespace {

// Keeps exceptions from crossing the C boundary. An error whose code is not negative would read as
// success, so it is reported as E_FAIL.
template <class F>
HRESULT registryCall(F&& body) noexcept {
    try {
        return body();
    } catch (const ole::Error& e) {
        return e.code() < 0 ? e.code() : E_FAIL;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

}  // namespace

// A null name means the value with the empty name. The transaction spans load, change and write,
// so a concurrent writer's changes are not lost.
PIX_API HRESULT RegSetValue(const char* key, const char* name, const char* value) {
    if (!key || !value) return E_INVALIDARG;
    return registryCall([&] {
        ole::RegistryTransaction t;
        t.setValue(key, name ? name : "", value);
        t.commit();
        return S_OK;
    });
}

PIX_API HRESULT RegQueryValue(const char* key, const char* name, char* buffer, std::uint32_t size) {
    if (!key || (!buffer && size)) return E_INVALIDARG;
    return registryCall([&] {
        const auto v = ole::readRegistryValue(key, name ? name : "");
        if (!v) return HRESULT_ERROR_FILE_NOT_FOUND;
        // The terminating zero counts: "abc" needs a size of 4. When the value does not fit,
        // nothing is copied; a null buffer with size 0 therefore tells a value that exists from a
        // missing one.
        if (v->size() + 1 > size) return HRESULT_ERROR_MORE_DATA;
        std::memcpy(buffer, v->c_str(), v->size() + 1);
        return S_OK;
    });
}

// Removes the key with everything below it. A key that is not there counts as success and leaves
// the file unwritten.
PIX_API HRESULT RegDeleteKey(const char* key) {
    if (!key) return E_INVALIDARG;
    return registryCall([&] {
        ole::RegistryTransaction t;
        if (!t.keyExists(key)) return S_OK;  // nothing to write
        t.deleteKey(key);
        t.commit();
        return S_OK;
    });
}
