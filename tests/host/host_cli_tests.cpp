// The pixmora command as a user meets it: exit codes, what it prints, how it
// reports errors, and that it lets go of every object.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct RunResult {
    int code = -1;
    std::string out;
    std::string err;
};

std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class HostCli : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = fs::temp_directory_path() / ("pixmora-host-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        if (!std::getenv("PIXMORA_REGISTRY")) ::setenv("PIXMORA_REGISTRY", (dir_ / "registry").c_str(), 1);
        const RunResult r = command(std::string("register '") + PIXMORA_TESTSERVER + "'");
        ASSERT_EQ(r.code, 0) << r.err;
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }

    // Runs `pixmora <args>` through the shell and collects what it printed.
    static RunResult command(const std::string& args) {
        const fs::path out = dir_ / "stdout", err = dir_ / "stderr";
        const std::string line = std::string("'") + PIXMORA_HOST + "' " + args + " >'" + out.string() + "' 2>'" +
                                 err.string() + "' </dev/null";
        const int status = std::system(line.c_str());
        RunResult r;
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = readText(out);
        r.err = readText(err);
        return r;
    }

    static RunResult script(const std::string& text, const std::string& args = "") {
        const fs::path file = dir_ / "script.js";
        std::ofstream(file, std::ios::binary) << text;
        return command("run '" + file.string() + "' " + args);
    }

    static inline fs::path dir_;
};

TEST_F(HostCli, ExitCodesAndOutput) {
    struct Case {
        const char* script;
        int code;
        const char* out;  // exact standard output
        const char* err;  // must appear in standard error ("" for none expected)
    } cases[] = {
        {"WScript.Echo('a', 1, true, null); WScript.Echo();", 0, "a 1 true null\n\n", ""},
        {"WScript.Echo('x'); WScript.Quit(7); WScript.Echo('never');", 7, "x\n", ""},
        // Quit ends the script even inside a try block.
        {"try { WScript.Quit(3); } catch (e) { WScript.Echo('caught'); }", 3, "", ""},
        {"WScript.Quit();", 0, "", ""},
        {"WScript.Echo('\\u00f3\\u0142 \\ud83d\\ude00');", 0, "\xC3\xB3\xC5\x82 \xF0\x9F\x98\x80\n", ""},
        {"new ActiveXObject('PixmoraTest.Object').Fail('boom');", 1, "", "PixmoraTest.Object: boom\n"},
        {"var o = new ActiveXObject('PixmoraTest.Object'); o.Add('x');", 1, "",
         "PixmoraTest.Object: Type mismatch (argument 1)\n"},
        {"new ActiveXObject('No.Such');", 1, "", "Cannot create object No.Such"},
        {"WScript.Echo('before'); null.x;", 1, "before\n", "TypeError"},
        {"throw 'plain';", 1, "", "plain\n"},
        {"WScript.Echo(1);\nvar = 2;\n", 1, "", "script.js:2: SyntaxError"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const RunResult r = script(c.script);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
}

TEST_F(HostCli, ScriptSeesItsArgumentsAndName) {
    const RunResult r = script(
        "WScript.Echo(WScript.Arguments.length, WScript.Arguments[0], WScript.Arguments[1], WScript.ScriptName);"
        "WScript.Echo(WScript.ScriptFullName.charAt(0));",
        "'a b' c");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "2 a b c script.js\n/\n");
}

TEST_F(HostCli, EveryObjectIsReleasedBeforeTheServerGoes) {
    // Kept in variables, left in cycles, or still held when Quit ends the run.
    const char* scripts[] = {
        "var a = new ActiveXObject('PixmoraTest.Object'); var b = a.Child(); var c = b.Child(); a.Value = 1;",
        "var o = {}; o.self = o; o.x = new ActiveXObject('PixmoraTest.Object'); o.x.Child();",
        "var keep = new ActiveXObject('PixmoraTest.Object'); WScript.Quit(0);",
        "var keep = new ActiveXObject('PixmoraTest.Object'); keep.Fail('late');",
    };
    for (const char* text : scripts) {
        SCOPED_TRACE(text);
        const RunResult r = script(text);
        EXPECT_NE(r.err.find("testserver: unloaded with 0 live objects"), std::string::npos) << r.err;
    }
}

TEST_F(HostCli, SleepDeliversTimerMessages) {
    const RunResult r = script(
        "var o = new ActiveXObject('PixmoraTest.Object'); o.StartTimer(20);"
        "var before = o.Ticks; WScript.Sleep(200); WScript.Echo(before, o.Ticks >= 3);");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "0 true\n");
}

TEST_F(HostCli, CommandLine) {
    RunResult r = command("--help");
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("pixmora run FILE.js"), std::string::npos);

    EXPECT_EQ(command("").code, 2);
    EXPECT_EQ(command("frobnicate").code, 2);
    EXPECT_EQ(command("run").code, 2);

    r = command("run '" + (dir_ / "missing.js").string() + "'");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("cannot open script"), std::string::npos) << r.err;

    r = command("register '" + (dir_ / "nothing.so").string() + "'");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("cannot load"), std::string::npos) << r.err;
}

TEST_F(HostCli, UnregisterRemovesTheClassAndRegisterBringsItBack) {
    const std::string lib = std::string("'") + PIXMORA_TESTSERVER + "'";
    const char* create = "new ActiveXObject('PixmoraTest.Object'); WScript.Echo('made');";

    RunResult r = command("unregister " + lib);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("DllUnregisterServer"), std::string::npos);
    r = script(create);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("Cannot create object PixmoraTest.Object"), std::string::npos) << r.err;

    r = command("register " + lib);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(script(create).out, "made\n");
}

}  // namespace
