// What every script test shares, brought in with WScript.Include("prelude.js"):
// checks that count what failed and go on, the error a function throws, and
// the verdict at the end.
var failures = 0;

function check(what, got, want) {
    if (got !== want) {
        WScript.Echo("FAIL " + what + ": got " + got + ", want " + want);
        failures++;
    }
}

// The error fn throws, or a stand-in with number 0 when it throws none.
function failure(fn) {
    try {
        fn();
    } catch (e) {
        return e;
    }
    return { number: 0, source: "", description: "(no error)" };
}

// Fails the run when any check failed; else says so under the test's name.
function finish(name) {
    if (failures) throw new Error(failures + " check(s) failed");
    WScript.Echo(name + ": all checks passed");
}
