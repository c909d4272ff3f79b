// The registry store: HKEY_CLASSES_ROOT kept in one text file, at
// $PIXMORA_REGISTRY or ~/.local/share/pixmora/registry.
//
// Beneath each user's store lies the system-wide one (the package's
// registration; /var/lib/pixmora/registry unless the build or
// $PIXMORA_SYSTEM_REGISTRY says otherwise): a value the user's store does not
// hold is read from there. A process that sets PIXMORA_REGISTRY alone has that
// one file as its whole registry (a test, a sandbox); setting
// PIXMORA_SYSTEM_REGISTRY as well puts that file beneath it. Lookups
// (readRegistryValue and everything activation reads) see both; a transaction
// reads and writes the one file it opened.
//
// Keys are backslash-separated paths below HKEY_CLASSES_ROOT, matched without
// regard to ASCII case and stored as first written; the value named "" is the
// key's default value. Text is UTF-8.
//
// Every change happens inside a transaction: an exclusive lock on a side file
// ("<registry>.lock"), the file read whole, the changes applied in memory and,
// on commit, the new contents written to a temporary file beside the registry,
// flushed to disk and renamed over it. Readers never see a half-written file.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ole/Export.h"

namespace ole {

// Where the store lives for this process.
PIX_EXPORT std::string registryPath();
// Where the system-wide store lives ($PIXMORA_SYSTEM_REGISTRY, else the built-in
// place): what `pixmora register --system` writes.
PIX_EXPORT std::string systemRegistryPath();
// The store lookups fall back to for this process: empty when there is none
// (PIXMORA_REGISTRY set without PIXMORA_SYSTEM_REGISTRY) or when it is the
// process's own store.
PIX_EXPORT std::string fallbackRegistryPath();

class PIX_EXPORT RegistryTransaction {
public:
    // Takes the lock and loads the store (an absent file is an empty store).
    // Throws ole::Error (code E_FAIL) when the file is corrupt or unreadable or
    // the lock cannot be taken.
    RegistryTransaction();
    explicit RegistryTransaction(const std::string& path);
    // Releases the lock; without commit() nothing is written.
    ~RegistryTransaction();
    RegistryTransaction(const RegistryTransaction&) = delete;
    RegistryTransaction& operator=(const RegistryTransaction&) = delete;

    // Creates the key (and its parents) when missing.
    void createKey(std::string_view key);
    // Sets a value, creating the key (and its parents) when missing.
    void setValue(std::string_view key, std::string_view name, std::string_view value);
    // Removes the key with all its subkeys and values; a missing key is fine.
    void deleteKey(std::string_view key);
    // Removes one value; a missing one is fine.
    void deleteValue(std::string_view key, std::string_view name);

    bool keyExists(std::string_view key) const;
    std::optional<std::string> queryValue(std::string_view key, std::string_view name) const;
    // Names of the direct subkeys (last path element, as stored).
    std::vector<std::string> subkeys(std::string_view key) const;

    // Writes the store atomically. Throws ole::Error (code E_FAIL) when the
    // location cannot be written; the previous file then stays as it was.
    void commit();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// One value read without a transaction (the file is only ever replaced whole,
// so a plain read is consistent): from the process's store, else from the
// system-wide one. Empty when neither has the key or value; throws ole::Error
// (E_FAIL) when a file that had to be read is corrupt or unreadable.
PIX_EXPORT std::optional<std::string> readRegistryValue(std::string_view key, std::string_view name);

}  // namespace ole
