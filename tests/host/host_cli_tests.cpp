// The pixmora command as a user meets it: exit codes, what it prints, how it
// reports errors, and that it lets go of every object.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Tests drive the host as a child process: a case writes a script to disk, the shell runs the host
// on it with its streams redirected to files, and the exit code and captured text are compared
// with what is expected. The suite set-up makes a working directory and registers the test server
// first, since the scripts create objects from it. The registry's place travels in an environment
// variable that the child processes inherit. Script and stream files keep the same names from run
// to run, so runs within one test process must follow one another.
struct RunResult {
    int code = -1;
    std::string out;
    std::string err;
};

// Reads in binary so that line endings and UTF-8 bytes are compared exactly as printed. A file
// that cannot be opened gives an empty string, the same as an empty file.
std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class HostCli : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process id keeps test processes running at the same time out of each other's script
        // and stream files, whose names are fixed.
        dir_ = fs::temp_directory_path() / ("pixmora-host-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        // A registry chosen by the caller is kept; otherwise one inside the working directory is
        // used. Either way the variable is set from here on, and the unregister test relies on
        // that when it reads it without a null check.
        if (!std::getenv("PIXMORA_REGISTRY")) ::setenv("PIXMORA_REGISTRY", (dir_ / "registry").c_str(), 1);
        // Without this registration the scripts could not create PixmoraTest.Object. The single
        // quotes let the library path hold spaces.
        const RunResult r = command(std::string("register '") + PIXMORA_TESTSERVER + "'");
        ASSERT_EQ(r.code, 0) << r.err;
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }

    // Runs `pixmora <args>` through the shell, input given on its standard
    // input, and collects what it printed.
    static RunResult command(const std::string& args, const std::string& input = "") {
        // These three files are overwritten by the next run, so the output is copied into the
        // result before returning.
        const fs::path in = dir_ / "stdin", out = dir_ / "stdout", err = dir_ / "stderr";
        // The temporary stream closes at the end of this statement, so the input is on disk before
        // the child starts. With no input the file is empty, and a script that reads meets the end
        // at once instead of waiting on a terminal.
        std::ofstream(in, std::ios::binary) << input;
        // The arguments go in unquoted so that the shell splits them; callers quote what must stay
        // together. For example, 'a b' c arrives as two arguments.
        const std::string line = std::string("'") + PIXMORA_HOST + "' " + args + " >'" + out.string() + "' 2>'" +
                                 err.string() + "' <'" + in.string() + "'";
        // Blocks until the command ends, so the output files are complete when they are read
        // below.
        const int status = std::system(line.c_str());
        RunResult r;
        // The value from system() is a wait status, not an exit code, and has to be unpacked.
        // Anything but a normal exit becomes -1, which no test expects as a code.
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = readText(out);
        r.err = readText(err);
        return r;
    }

    // Saves the text as script.js and runs it through command(). Tests depend on that fixed name,
    // both in WScript.ScriptName and in error positions such as script.js:2. Arguments follow the
    // file name and obey the same shell quoting.
    static RunResult script(const std::string& text, const std::string& args = "", const std::string& input = "") {
        const fs::path file = dir_ / "script.js";
        std::ofstream(file, std::ios::binary) << text;
        return command("run '" + file.string() + "' " + args, input);
    }

    // Set in SetUpTestSuite before the first command; it is static because the set-up and the
    // helpers are static and the tests share it.
    static inline fs::path dir_;
};

TEST_F(HostCli, ExitCodesAndOutput) {
    struct Case {
        const char* script;
        // Quit(7) gives 7 and Quit() gives 0, while an uncaught error gives 1, whether it comes
        // from an object, the engine or a thrown string.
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
        // The text may stand anywhere in standard error. An empty string is found at position 0,
        // so rows with "" pass this check whatever was printed.
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
}

TEST_F(HostCli, ScriptSeesItsArgumentsAndName) {
    // The length of 2 shows that 'a b' stayed one argument, which the space-joined echo alone
    // would not. The full name starts with a slash because the script is found by an absolute
    // path.
    const RunResult r = script(
        "WScript.Echo(WScript.Arguments.length, WScript.Arguments[0], WScript.Arguments[1], WScript.ScriptName);"
        "WScript.Echo(WScript.ScriptFullName.charAt(0));",
        "'a b' c");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "2 a b c script.js\n/\n");
}

// Lines of scripts written for the Windows Script Host, each run on its own.
TEST_F(HostCli, WindowsScriptHostIdioms) {
    struct Case {
        const char* script;
        // Switch names ignore case and a later one wins: /size:640 /q /Size:800 counts as 2 names,
        // with size giving 800 and q present but undefined. A leading slash alone does not make a
        // switch, as /tmp/pictures stays among the unnamed. The full Arguments list still holds
        // the switches.
        const char* args;
        // ReadLine removes both \r\n and \n, and a last line without an ending still counts:
        // one\r\ntwo\nthree gives three lines.
        const char* input;  // standard input
        // Grid() has bounds 1 to 2 and 0 to 2 and holds ten times the first index plus the second,
        // so getItem(2, 1) is 21. toArray() runs through the first index fastest:
        // 10,20,11,21,12,22. The 1899 date lies before day zero of Automation dates, 30 December
        // 1899. There 29 December 06:00 is -1.25, with the fraction counted forward from midnight;
        // plain subtraction would give 18 hours instead of 6.
        const char* out;    // exact standard output
    } cases[] = {
        // Arguments: called, Item, Count, length, indexed; Named switches and Unnamed.
        {"var a = WScript.Arguments; WScript.Echo(a(0), a.Item(1), a.Count(), a.length, a[2]);", "x 'y z' /w:1", "",
         "x y z 3 3 /w:1\n"},
        {"var n = WScript.Arguments.Named; WScript.Echo(n('size'), n.Item('SIZE'), n.Exists('q'), n.Exists('r'),"
         " n('q'), n.Count(), n.length);",
         "/size:640 /q /Size:800", "", "800 800 true false undefined 2 2\n"},
        {"var u = WScript.Arguments.Unnamed; WScript.Echo(u.length, u.Count(), u(0), u.Item(1));",
         "/tmp/pictures /v:2 out", "", "2 2 /tmp/pictures out\n"},
        {"try { WScript.Arguments(2); } catch (e) { WScript.Echo(e.number, e.description); }", "a b", "",
         "-2146828279 Subscript out of range\n"},
        {"for (var e = new Enumerator(WScript.Arguments); !e.atEnd(); e.moveNext()) WScript.Echo(e.item());",
         "a /b:c", "", "a\n/b:c\n"},
        {"WScript.Echo(new Enumerator(WScript.Arguments.Named).item());", "/b:c", "", "b\n"},
        // Standard streams.
        {"WScript.StdOut.Write('a'); WScript.StdOut.WriteLine('b'); WScript.Echo('c'); WScript.StdOut.WriteBlankLines(1);",
         "", "", "ab\nc\n\n"},
        {"var i = WScript.StdIn; while (!i.AtEndOfStream) WScript.Echo('[' + i.ReadLine() + ']');", "",
         "one\r\ntwo\nthree", "[one]\n[two]\n[three]\n"},
        {"WScript.Echo(WScript.StdIn.ReadAll().length);", "", "12345", "5\n"},
        {"try { WScript.StdOut.ReadLine(); } catch (e) { WScript.Echo(e.description); }", "", "", "Bad file mode\n"},
        // Objects by ProgID.
        {"WScript.Echo(WScript.CreateObject('Scripting.FileSystemObject').GetExtensionName('a.jpg'));", "", "",
         "jpg\n"},
        {"WScript.Echo(new ActiveXObject('scripting.filesystemobject').GetFileName('/a/b'));", "", "", "b\n"},
        {"WScript.Echo(GetObject('', 'Scripting.FileSystemObject').FolderExists('/'));", "", "", "true\n"},
        {"try { GetObject('/x/report.doc'); } catch (e) { WScript.Echo(e.number, e.description); }", "", "",
         "-2146827856 File name or class name not found during Automation operation\n"},
        {"var o = WScript.CreateObject('PixmoraTest.Object'); o.Value = 5; WScript.Echo(o.Value);", "", "", "5\n"},
        // The host's own description.
        {"WScript.Echo(WScript.Name, WScript.Version, WScript.ScriptName, WScript.Interactive,"
         " /\\/pixmora$/.test(WScript.FullName), WScript.FullName.indexOf(WScript.Path) == 0);",
         "", "", "Windows Script Host 5.812 script.js true true true\n"},
        // VBArray over the arrays objects return.
        {"var v = new VBArray(new ActiveXObject('PixmoraTest.Object').Items());"
         " WScript.Echo(v.dimensions(), v.lbound(), v.ubound(), v.getItem(1), v.toArray().length);",
         "", "", "1 0 4 two 5\n"},
        {"var g = new VBArray(new ActiveXObject('PixmoraTest.Object').Grid());"
         " WScript.Echo(g.dimensions(), g.lbound(1), g.ubound(1), g.lbound(2), g.ubound(2), g.getItem(2, 1),"
         " g.toArray().join());",
         "", "", "2 1 2 0 2 21 10,20,11,21,12,22\n"},
        {"var g = VBArray(new ActiveXObject('PixmoraTest.Object').Grid());"
         " try { g.getItem(0, 0); } catch (e) { WScript.Echo(e.number, e.description); }",
         "", "", "-2146828279 Subscript out of range\n"},
        {"try { new VBArray('text'); } catch (e) { WScript.Echo(e.number, e.description); }", "", "",
         "-2146823275 VBArray expected\n"},
        // Enumerator over arrays and objects; an object that is no collection.
        {"for (var e = new Enumerator([1, 2]); !e.atEnd(); e.moveNext()) WScript.Echo(e.item());", "", "",
         "1\n2\n"},
        {"var e = new Enumerator(); WScript.Echo(e.atEnd(), e.item());", "", "", "true undefined\n"},
        {"try { new Enumerator(new ActiveXObject('PixmoraTest.Object')); } catch (e) {"
         " WScript.Echo(e.number, e.description); }",
         "", "", "-2146827837 Object not a collection\n"},
        {"try { Enumerator.prototype.atEnd.call({}); } catch (e) { WScript.Echo(e.description); }", "", "",
         "Enumerator object expected\n"},
        // An object reads as text by its default value: a file as its path.
        {"var f = new ActiveXObject('Scripting.FileSystemObject').GetFolder('/'); WScript.Echo(f, '[' + f + ']');",
         "", "", "/ [/]\n"},
        {"WScript.Echo(String(new ActiveXObject('PixmoraTest.Object')));", "", "", "[object Object]\n"},
        // Dates cross both ways as Date objects.
        {"var o = new ActiveXObject('PixmoraTest.Object'); var d = new Date(2024, 1, 29, 13, 45, 30);"
         " WScript.Echo(o.TypeOf(d), o.Echo(d).getTime() == d.getTime(), o.Echo(new Date(1899, 11, 29, 6)).getHours());",
         "", "", "7 true 6\n"},
        // Sleep takes the time as a number or its text.
        {"WScript.Sleep('20'); WScript.Sleep(0); WScript.Sleep(-5); WScript.Echo('slept');", "", "", "slept\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const RunResult r = script(c.script, c.args, c.input);
        // Rows that provoke an error catch it and echo its number or description, so a code other
        // than 0 means that something unexpected got out.
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
}

TEST_F(HostCli, StandardErrorAndInclude) {
    RunResult r = script("WScript.StdErr.WriteLine('to stderr'); WScript.Echo('to stdout');");
    EXPECT_EQ(r.out, "to stdout\n");
    EXPECT_EQ(r.err, "to stderr\n");

    // Included files run in the global scope, found beside the script.
    std::ofstream(dir_ / "lib-one.js") << "var shared = 41; function bump(x) { return x + 1; }";
    std::ofstream(dir_ / "lib-bad.js") << "var = 1;";
    // Includes itself without end, so the run finishes only because the host limits the depth.
    std::ofstream(dir_ / "lib-self.js") << "WScript.Include('lib-self.js');";
    // The relative name is looked up beside the script. The echo needs both the variable and the
    // function from the included file: bump(41) is 42.
    r = script("WScript.Include('lib-one.js'); WScript.Echo(bump(shared));");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "42\n");
    // The same file by absolute path. This is a new process, so shared cannot be left over from
    // the run before.
    r = script("WScript.Include('" + (dir_ / "lib-one.js").string() + "'); WScript.Echo(shared);");
    EXPECT_EQ(r.out, "41\n");
    r = script("WScript.Include('lib-bad.js');");
    EXPECT_EQ(r.code, 1);
    // The position must name the included file and its own line, not the script that included it.
    EXPECT_NE(r.err.find("lib-bad.js:1: SyntaxError"), std::string::npos) << r.err;
    r = script("WScript.Include('lib-none.js');");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("Cannot open script"), std::string::npos) << r.err;
    r = script("WScript.Include('lib-self.js');");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("Scripts included too deeply"), std::string::npos) << r.err;
    // A directory exists but is no script, and it has to give the same error as a missing file.
    r = script("WScript.Include('.');");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("Cannot open script"), std::string::npos) << r.err;
}

// Writes reach a regular file through its links (which stay links) and leave
// anything else (here a pipe) as it was, without waiting on it.
TEST_F(HostCli, WritesGoThroughLinksAndLeaveOtherFilesAlone) {
    const fs::path real = dir_ / "real.txt", link = dir_ / "link.txt", pipe = dir_ / "pipe", copy = dir_ / "copy.txt";
    // Making the link or the pipe fails if the name is taken, while removing a missing file is no
    // error.
    fs::remove(real), fs::remove(link), fs::remove(pipe), fs::remove(copy);
    std::ofstream(real) << "old";
    fs::create_symlink(real, link);
    // Nothing holds the other end of this pipe, so a plain blocking open for reading or writing
    // would wait forever and hang the test. Mode 0600 gives the owner access, so the refusals
    // below do not come from permissions.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The copy is made after the write through the link, so it must hold the new text. The
    // attempts then run in order, each adding one entry: 'done' if it went through, otherwise the
    // error's number, or its message where there is no number. The directory comes in as an
    // argument, which keeps its path out of the script's own quoting.
    const std::string script_text =
        "var fso = new ActiveXObject('Scripting.FileSystemObject'), dir = WScript.Arguments(0), out = [];"
        "WScript.WriteFile(dir + '/link.txt', 'new');"
        "fso.CopyFile(dir + '/link.txt', dir + '/copy.txt');"
        "var attempts = [function () { WScript.WriteFile(dir + '/pipe', 'x'); },"
        "  function () { fso.CreateTextFile(dir + '/pipe'); },"
        "  function () { fso.OpenTextFile(dir + '/pipe', 2); },"
        "  function () { fso.OpenTextFile(dir + '/pipe', 8, true); },"
        "  function () { fso.CopyFile(dir + '/link.txt', dir + '/pipe'); },"
        "  function () { fso.OpenTextFile(dir + '/pipe'); },"
        "  function () { fso.DeleteFile(dir + '/pipe'); },"
        "  function () { WScript.ReadFile(dir + '/pipe'); }];"
        "for (var i = 0; i < attempts.length; i++)"
        "  try { attempts[i](); out.push('done'); } catch (e) { out.push(e.number || e.message); }"
        "WScript.Echo(out.join('|'));";
    const RunResult r = script(script_text, "'" + dir_.string() + "'");
    EXPECT_EQ(r.code, 0) << r.err;
    // Entries follow the order of the attempts. The two WScript calls, first and last, report by
    // message. Creating, opening for writing or appending, and copying onto the pipe share one
    // number; opening it for reading and deleting it share another.
    EXPECT_EQ(r.out, "Cannot create file " + (dir_ / "pipe").string() +
                         "|-2146828218|-2146828218|-2146828218|-2146828218|-2146828235|-2146828235|Cannot open file " +
                         (dir_ / "pipe").string() + "\n");
    // Looks at the link itself, not its target. Writing a new file and renaming it over the link
    // would fail here.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readText(real), "new");
    EXPECT_EQ(readText(copy), "new");
    EXPECT_TRUE(fs::is_fifo(pipe));
}

TEST_F(HostCli, EveryObjectIsReleasedBeforeTheServerGoes) {
    // Kept in variables, left in cycles, or still held when Quit ends the run.
    const char* scripts[] = {
        "var a = new ActiveXObject('PixmoraTest.Object'); var b = a.Child(); var c = b.Child(); a.Value = 1;",
        "var o = {}; o.self = o; o.x = new ActiveXObject('PixmoraTest.Object'); o.x.Child();",
        "var keep = new ActiveXObject('PixmoraTest.Object'); WScript.Quit(0);",
        "var keep = new ActiveXObject('PixmoraTest.Object'); keep.Fail('late');",
        // An Enumerator's walker, kept at the end or at Quit.
        "var keep = new Enumerator(new ActiveXObject('Scripting.FileSystemObject').GetFolder('/').SubFolders);"
        "var t = new ActiveXObject('PixmoraTest.Object');",
        "var keep = new Enumerator(new ActiveXObject('Scripting.FileSystemObject').GetFolder('/').Files);"
        "var t = new ActiveXObject('PixmoraTest.Object'); WScript.Quit(0);",
    };
    // The exit code is not checked, because one of the scripts ends in an uncaught error on
    // purpose. The Enumerator scripts also create a PixmoraTest.Object, so that the test server is
    // in use and has something to report.
    for (const char* text : scripts) {
        SCOPED_TRACE(text);
        const RunResult r = script(text);
        // Needs both the unloading and the zero: an object still alive would change the count, and
        // a server never unloaded would not print the line.
        EXPECT_NE(r.err.find("testserver: unloaded with 0 live objects"), std::string::npos) << r.err;
    }
}

TEST_F(HostCli, SleepDeliversTimerMessages) {
    // Ticks is still 0 right after the timer starts, because a running script does not let the
    // timer's messages in; Sleep does. Asking for at least 3 ticks instead of an exact number
    // allows for a slow machine.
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

    // Code 2 marks a command line that cannot be understood: no command, an unknown one, or run
    // without a file. A well-formed command that fails gives 1, as below.
    EXPECT_EQ(command("").code, 2);
    EXPECT_EQ(command("frobnicate").code, 2);
    EXPECT_EQ(command("run").code, 2);

    // No test creates missing.js, so opening it fails. The message begins in lower case here,
    // unlike the one for an included file, and the search is case-sensitive.
    r = command("run '" + (dir_ / "missing.js").string() + "'");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("cannot open script"), std::string::npos) << r.err;

    r = command("register '" + (dir_ / "nothing.so").string() + "'");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("cannot load"), std::string::npos) << r.err;
}

TEST_F(HostCli, UnregisterRemovesTheClassAndRegisterBringsItBack) {
    const std::string lib = std::string("'") + PIXMORA_TESTSERVER + "'";
    // The echo is reached only when the object was created, so 'made' in the output proves that
    // the class was found.
    const char* create = "new ActiveXObject('PixmoraTest.Object'); WScript.Echo('made');";
    // A registry of this test's own: the other cases, run at the same time,
    // keep the class in theirs.
    const std::string shared = std::getenv("PIXMORA_REGISTRY");
    ::setenv("PIXMORA_REGISTRY", (dir_ / "own-registry").c_str(), 1);
    // Puts the shared registry back when the test leaves, including the early return of a failed
    // ASSERT, so that later tests in this process do not use this one's registry. It holds its own
    // copy of the text because setenv may invalidate what getenv returned.
    struct Restore {
        std::string value;
        ~Restore() { ::setenv("PIXMORA_REGISTRY", value.c_str(), 1); }
    } restore{shared};
    // The test's own registry does not have the class yet, so it is registered first; otherwise
    // the unregistering below would have nothing to remove.
    RunResult r = command("register " + lib);
    ASSERT_EQ(r.code, 0) << r.err;

    r = command("unregister " + lib);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("DllUnregisterServer"), std::string::npos);
    // Runs in a new process, so the answer comes from the registry as saved and not from a class
    // already loaded.
    r = script(create);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("Cannot create object PixmoraTest.Object"), std::string::npos) << r.err;

    // Registering again after a removal must work on the same registry, and the last script shows
    // that the class can be created once more.
    r = command("register " + lib);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(script(create).out, "made\n");
}

}  // namespace
