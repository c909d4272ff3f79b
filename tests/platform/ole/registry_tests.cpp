/*
 * Tests the file-backed registry through its C entry points (RegSetValue, RegQueryValue,
 * RegDeleteKey) and through RegistryTransaction, which loads the store on construction and saves
 * on commit. The C calls report failures as HRESULTs, where the C++ side throws ole::Error. The
 * first group works on one store and covers key syntax, escaping, corruption, file permissions and
 * concurrent writers. The second puts a system-wide store beneath the user's and checks which of
 * the two answers a lookup. Both stores are located by environment variables, which the tests
 * change as they go.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "RegistryFixture.h"
#include "platform/ole/Api.h"
#include "platform/ole/Error.h"
#include "platform/ole/Registry.h"

namespace {

using Registry = RegistryFixture;

// Folds a failure into the returned text as "<code>", so a test can compare value and error alike
// with a single string check.
std::string query(const char* key, const char* name) {
    char buf[256];
    const HRESULT h = RegQueryValue(key, name, buf, sizeof buf);
    return h == S_OK ? std::string(buf) : "<" + std::to_string(h) + ">";
}

TEST_F(Registry, SetQueryAndDeleteThroughTheCEntryPoints) {
    EXPECT_EQ(ole::registryPath(), registry);
    ASSERT_EQ(RegSetValue("CLSID\\{X}\\InprocServer32", "", "/opt/lib/libpixmora.so"), S_OK);
    ASSERT_EQ(RegSetValue("CLSID\\{X}\\InprocServer32", "ThreadingModel", "Apartment"), S_OK);
    EXPECT_EQ(query("CLSID\\{X}\\InprocServer32", ""), "/opt/lib/libpixmora.so");
    EXPECT_EQ(query("clsid\\{x}\\inprocserver32", "threadingmodel"), "Apartment");  // case does not matter
    // Leading, doubled and trailing backslashes are ignored, and a null name means the same as an
    // empty one: the key's default value.
    EXPECT_EQ(query("\\CLSID\\\\{X}\\InprocServer32\\", nullptr), "/opt/lib/libpixmora.so");

    char tiny[4];
    // The value has 22 characters and needs 23 bytes with its terminator, so four bytes yield the
    // "more data" error rather than a cut-off string.
    EXPECT_EQ(RegQueryValue("CLSID\\{X}\\InprocServer32", "", tiny, sizeof tiny), HRESULT_ERROR_MORE_DATA);
    EXPECT_EQ(RegQueryValue("CLSID\\{Y}", "", tiny, sizeof tiny), HRESULT_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryValue("CLSID\\{X}", "", tiny, sizeof tiny), HRESULT_ERROR_FILE_NOT_FOUND);  // key without value

    ASSERT_EQ(RegDeleteKey("CLSID\\{X}"), S_OK);  // with its subkeys
    EXPECT_EQ(RegQueryValue("CLSID\\{X}\\InprocServer32", "", tiny, sizeof tiny), HRESULT_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKey("CLSID\\{X}"), S_OK);  // already gone: fine
    EXPECT_EQ(RegDeleteKey("Nothing\\Here"), S_OK);
}

TEST_F(Registry, ValuesKeepAnyText) {
    // Holds the characters the file format itself relies on: tab separates fields, newline ends a
    // line and percent starts an escape. A control character, a non-ASCII letter and a backslash
    // join them.
    const std::string odd = "tab\there\nnew line 100% \x01 ż \\ back";
    {
        ole::RegistryTransaction t;
        t.setValue("Pixmora.Image", "", "Image Object");
        t.setValue("Pixmora.Image", "odd\tname", odd);
        t.commit();
    }
    // The first transaction has ended by now, so these values have been through the file and back,
    // not just through memory.
    ole::RegistryTransaction t;
    EXPECT_EQ(t.queryValue("PIXMORA.IMAGE", ""), "Image Object");
    EXPECT_EQ(t.queryValue("Pixmora.Image", "odd\tname"), odd);
    // A missing value is nullopt, which keeps it distinct from a value that is present but empty.
    EXPECT_EQ(t.queryValue("Pixmora.Image", "missing"), std::nullopt);
}

TEST_F(Registry, KeysHaveParentsAndSubkeysKeepTheirCase) {
    // This transaction is never committed: the checks below read back its own pending changes.
    ole::RegistryTransaction t;
    t.setValue("CLSID\\{A}\\ProgID", "", "Pixmora.Image");
    t.createKey("CLSID\\{B}");
    EXPECT_TRUE(t.keyExists("CLSID"));
    EXPECT_TRUE(t.keyExists("clsid\\{a}"));
    // Setting a value deep down created CLSID and {A} on the way. The list holds direct children
    // only, spelled as they were first written although lookups ignore case.
    EXPECT_EQ(t.subkeys("CLSID"), (std::vector<std::string>{"{A}", "{B}"}));
    // Deleting a key's last value leaves the key itself in place, whereas deleteKey below takes
    // the subkeys with it.
    t.deleteValue("CLSID\\{A}\\ProgID", "");
    EXPECT_TRUE(t.keyExists("CLSID\\{A}\\ProgID"));
    EXPECT_EQ(t.queryValue("CLSID\\{A}\\ProgID", ""), std::nullopt);
    t.deleteKey("CLSID\\{A}");
    EXPECT_FALSE(t.keyExists("CLSID\\{A}\\ProgID"));
    EXPECT_TRUE(t.keyExists("CLSID\\{B}"));
    // A path of nothing but backslashes names no key, so it is refused.
    EXPECT_THROW(t.setValue("\\\\", "", "x"), ole::Error);
}

TEST_F(Registry, NothingIsWrittenWithoutCommit) {
    ASSERT_EQ(RegSetValue("Kept", "", "1"), S_OK);
    const std::string before = readText(registry);
    {
        ole::RegistryTransaction t;
        t.setValue("Dropped", "", "2");
        t.deleteKey("Kept");
    }
    // Compares the whole file, not just the two keys, so that a rewrite with the same meaning
    // would show up too.
    EXPECT_EQ(readText(registry), before);
    EXPECT_EQ(query("Kept", ""), "1");
}

TEST_F(Registry, CorruptFileIsAnErrorAndStaysAsItWas) {
    ASSERT_EQ(RegSetValue("A", "", "1"), S_OK);
    const std::string good = readText(registry);
    // Each text breaks one rule of the format: a header line, then key and val lines, then an end
    // line holding the number of keys. One key followed by "end 2" is therefore rejected. The last
    // row gives its length, 19 + 7 + 6 = 32, because the embedded zero byte would otherwise end
    // the string early.
    const std::string cases[] = {
        "garbage\n",
        good.substr(0, good.size() - 4),                  // cut off before its end line
        good.substr(0, good.size() - 1),                  // last newline missing
        "pixmora-registry 1\nval\tx\ty\nend\t0\n",        // a value before any key
        "pixmora-registry 1\nkey\tA\nend\t2\n",           // wrong key count
        "pixmora-registry 1\nkey\tA%4\nend\t1\n",         // bad escape
        "pixmora-registry 1\nkey\tA\nend\t1\nkey\tB\n",   // lines after the end
        std::string("pixmora-registry 1\nkey\tA\0\nend\t1\n", 32),  // a raw control character
    };
    for (const std::string& bad : cases) {
        writeText(registry, bad);
        EXPECT_THROW(ole::RegistryTransaction(), ole::Error) << bad;
        // Writes must fail as well: saving over a store that couldn't be parsed would destroy
        // whatever could still be recovered from it. The comparison at the end of the loop checks
        // that the bytes are untouched.
        EXPECT_EQ(RegSetValue("B", "", "2"), E_FAIL) << bad;
        EXPECT_EQ(RegDeleteKey("A"), E_FAIL) << bad;
        char buf[8];
        EXPECT_EQ(RegQueryValue("A", "", buf, sizeof buf), E_FAIL) << bad;
        EXPECT_EQ(readText(registry), bad);
    }
    try {
        ole::readRegistryValue("A", "");
        // Reached only if nothing was thrown, so a silent success counts as a failure.
        FAIL();
    } catch (const ole::Error& e) {
        EXPECT_EQ(e.code(), E_FAIL);
        EXPECT_NE(std::string(e.what()).find("corrupt"), std::string::npos);
    }
    writeText(registry, "");  // an empty file is an empty store
    EXPECT_EQ(RegSetValue("B", "", "2"), S_OK);
}

TEST_F(Registry, UnwritableLocationFails) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    ASSERT_EQ(RegSetValue("A", "", "1"), S_OK);
    const std::string before = readText(registry);
    // Takes write permission from the folder and leaves the file's own mode alone, so the failure
    // below comes from the folder.
    chmod((dir / "sub").c_str(), 0555);
    EXPECT_EQ(RegSetValue("A", "", "2"), E_FAIL);
    // Restored straight after the attempt, so that entries in the folder can be created and
    // removed again.
    chmod((dir / "sub").c_str(), 0755);
    EXPECT_EQ(readText(registry), before);
}

TEST_F(Registry, UnwritableLocationFailsEvenForRoot) {
    // A file where the folder should be cannot be written by anyone.
    writeText((dir / "blocker"), "x");
    // The path runs through a regular file, so opening it fails whatever the user's rights are.
    setenv("PIXMORA_REGISTRY", (dir / "blocker/registry").c_str(), 1);
    EXPECT_EQ(RegSetValue("A", "", "1"), E_FAIL);
    char buf[8];
    // A store that can't be reached is E_FAIL, not "file not found": it must not pass for an empty
    // one.
    EXPECT_EQ(RegQueryValue("A", "", buf, sizeof buf), E_FAIL);
}

TEST_F(Registry, ConcurrentWritersLoseNothing) {
    constexpr int kThreads = 4, kEach = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kEach; ++i) {
                // Every write uses its own key, K0_0 to K3_24, so no thread overwrites another's
                // entry on purpose. If two threads loaded the same state and both saved, one key
                // would vanish and the total would fall below 4 * 25 = 100.
                const std::string key = "K" + std::to_string(t) + "_" + std::to_string(i);
                EXPECT_EQ(RegSetValue(key.c_str(), "", "v"), S_OK);
            }
        });
    for (auto& th : threads) th.join();
    ole::RegistryTransaction t;
    int found = 0;
    for (int th = 0; th < kThreads; ++th)
        for (int i = 0; i < kEach; ++i) found += t.keyExists("K" + std::to_string(th) + "_" + std::to_string(i));
    EXPECT_EQ(found, kThreads * kEach);
}

}  // namespace

namespace {

// The user's store and the system-wide one beneath it: which file a lookup
// reads, for each way the two settings can be given.
class SystemRegistry : public RegistryFixture {
protected:
    void SetUp() override {
        RegistryFixture::SetUp();
        // Copies the old value before setenv can invalidate the pointer. The flag tells a variable
        // that was unset from one that was set but empty, so TearDown can restore either state.
        if (const char* old = std::getenv("PIXMORA_SYSTEM_REGISTRY")) savedSystem_ = old, hadSystem_ = true;
        setenv("PIXMORA_SYSTEM_REGISTRY", system.c_str(), 1);
        // Opens the system file by its path, so seeding it doesn't go through the user's store.
        ole::RegistryTransaction s(system);
        s.setValue("Pixmora.Image\\Clsid", "", "{SYSTEM}");
        s.setValue("Pixmora.Gif\\Clsid", "", "{SYSTEM-GIF}");
        s.commit();
    }
    // Undoes SetUp in reverse: this class's variable first, then the base fixture.
    void TearDown() override {
        if (hadSystem_) setenv("PIXMORA_SYSTEM_REGISTRY", savedSystem_.c_str(), 1);
        else unsetenv("PIXMORA_SYSTEM_REGISTRY");
        RegistryFixture::TearDown();
    }
    // Member initialisers run after the base constructor but before SetUp, so this uses the value
    // dir has by then.
    std::string system = (dir / "system/registry");

private:
    std::string savedSystem_;
    bool hadSystem_ = false;
};

TEST_F(SystemRegistry, TheUsersEntryWinsAndAMissingOneComesFromTheSystem) {
    ASSERT_EQ(RegSetValue("Pixmora.Image\\Clsid", "", "{USER}"), S_OK);
    EXPECT_EQ(query("Pixmora.Image\\Clsid", ""), "{USER}");
    EXPECT_EQ(query("Pixmora.Gif\\Clsid", ""), "{SYSTEM-GIF}");
    EXPECT_EQ(query("Pixmora.Chart\\Clsid", ""), "<" + std::to_string(HRESULT_ERROR_FILE_NOT_FOUND) + ">");
    // The user's unregistration uncovers the system's entry again; writes
    // never reach the system's file.
    ASSERT_EQ(RegDeleteKey("Pixmora.Image"), S_OK);
    EXPECT_EQ(query("Pixmora.Image\\Clsid", ""), "{SYSTEM}");
    // Reads the system file directly, without the user's store on top, to show that the deletion
    // left it alone.
    EXPECT_EQ(ole::RegistryTransaction(system).queryValue("Pixmora.Image\\Clsid", ""), "{SYSTEM}");
}

TEST_F(SystemRegistry, WhereTheFallbackIsForEachSetting) {
    struct Case {
        const char* own;     // PIXMORA_REGISTRY (null: unset)
        bool systemSet;      // PIXMORA_SYSTEM_REGISTRY set to `system`
        bool fallsBack;
    };
    const Case cases[] = {
        {"registry", true, true},    // both set: the system's file beneath the user's
        {"registry", false, false},  // PIXMORA_REGISTRY alone: one sealed file
        {nullptr, true, true},       // the user's default store, the system's file beneath
        {"system", true, false},     // the same file twice is read once
    };
    for (const Case& c : cases) {
        // The own field is a label, not a path: "system" selects the system file, any other text
        // the user's file, and null removes the variable.
        if (c.own) setenv("PIXMORA_REGISTRY", std::string(c.own) == "system" ? system.c_str() : registry.c_str(), 1);
        else unsetenv("PIXMORA_REGISTRY");
        if (c.systemSet) setenv("PIXMORA_SYSTEM_REGISTRY", system.c_str(), 1);
        else unsetenv("PIXMORA_SYSTEM_REGISTRY");
        EXPECT_EQ(ole::fallbackRegistryPath(), c.fallsBack ? system : "") << (c.own ? c.own : "unset") << c.systemSet;
        // With the variable unset the path would be a built-in default, which this test doesn't
        // pin down.
        if (c.systemSet) {
            EXPECT_EQ(ole::systemRegistryPath(), system);
        }
    }
    // The loop leaves the variables as its last row set them, so both are set again here. With the
    // user's store alone, the Gif entry that exists only in the system file must not be found.
    setenv("PIXMORA_REGISTRY", registry.c_str(), 1);
    unsetenv("PIXMORA_SYSTEM_REGISTRY");
    EXPECT_EQ(query("Pixmora.Gif\\Clsid", ""), "<" + std::to_string(HRESULT_ERROR_FILE_NOT_FOUND) + ">");
}

TEST_F(SystemRegistry, ACorruptSystemFileFailsOnlyTheLookupsThatReachIt) {
    ASSERT_EQ(RegSetValue("Pixmora.Image\\Clsid", "", "{USER}"), S_OK);
    writeText(system, "pixmora-registry 1\nkey\tPixmora.Gif\n");  // cut off before its end line
    EXPECT_EQ(query("Pixmora.Image\\Clsid", ""), "{USER}");
    // The user's store lacks this key, so the lookup goes on to the damaged file and reports
    // E_FAIL; "not found" would hide the damage. The Image lookup above was answered by the user's
    // store and succeeds regardless.
    EXPECT_EQ(query("Pixmora.Gif\\Clsid", ""), "<" + std::to_string(E_FAIL) + ">");
}

}  // namespace
