// What the host remembers between member accesses (member names, wrappers,
// the functions of methods) stays right while scripts make and drop names,
// objects and arguments: against the test server class named by the second
// argument (default PixmoraTest.Object).
WScript.Include("prelude.js");

var progId = WScript.Arguments.length > 1 ? WScript.Arguments[1] : "PixmoraTest.Object";
var o = new ActiveXObject(progId);
o.Value = 7;
o.Name = "seven";

// A method read before the names below fill the cache still calls its member.
var add = o.Add;

// Every spelling of a name (names match without regard to case), made at run
// time and dropped at once: the texts come and go, and each read must reach
// its own member.
function spelling(name, mask) {
    var s = "";
    for (var i = 0; i < name.length; i++) {
        var c = name.charAt(i);
        s += (mask >> i) & 1 ? c.toUpperCase() : c.toLowerCase();
    }
    return s;
}
for (var round = 0; round < 2; round++) {
    for (var mask = 0; mask < 32; mask++) {
        check("Value spelt " + mask, o[spelling("value", mask)], 7);
        check("Name spelt " + mask, o[spelling("name", mask % 16)], "seven");
        check("Ticks spelt " + mask, o[spelling("ticks", mask)], 0);
    }
}
check("method read before", add(1, 2, 3), 6);
check("method read after", o.aDD(1, 2, 3), 6);
check("unknown name stays unknown", (function () {
    try { return o["Val" + "ues"]; } catch (e) { return e.description; }
})(), "Unknown name: Values");

// Wrappers made where dropped ones were: each reaches its own object.
var baseline = o.Live;
var kept = [];
for (var i = 0; i < 40; i++) {
    var c = o.Child();
    c.Value = i;
    if (i % 2 == 0) kept.push(c);
}
c = null;
for (var i = 0; i < 20; i++) {
    var d = o.Child();
    d.Value = 1000 + i;
    check("new child " + i, d.Value, 1000 + i);
}
d = null;
for (var i = 0; i < kept.length; i++) check("kept child " + i, kept[i].Value, 2 * i);
check("children alive", o.Live, baseline + kept.length);
kept = null;
check("children released", o.Live, baseline);

// Arguments are let go after the call, whether it fails or not, and however
// many there are: no object stays alive through a forgotten argument.
check("object argument", o.ValueOf(o.Child()), 0);
check("after a call with an object", o.Live, baseline);
var held = {};
var tooMany = function () {
    o.Add(1, "two", o.Child(), [4, "five"], held, 6, 7.5, true, null, "ten", o.Child());
};
var thrown = "";
try { tooMany(); } catch (e) { thrown = e.description; }
check("eleven arguments", thrown, "Wrong number of arguments");
check("after eleven arguments", o.Live, baseline);
thrown = "";
try { o.Add(o.Child(), "x"); } catch (e) { thrown = e.description; }
check("failed call with an object", thrown, "Type mismatch (argument 1)");
check("after a failed call", o.Live, baseline);

finish("host_member_cache with " + progId);
