// The script host's calling conventions, against the test server: the class
// named by the second argument (default PixmoraTest.Object).
WScript.Include("prelude.js");
function checkThrows(what, fn, number, description) {
    try {
        fn();
    } catch (e) {
        check(what + " number", e.number, number);
        check(what + " description", e.description, description);
        check(what + " message", e.message, description);
        return e;
    }
    WScript.Echo("FAIL " + what + ": no error");
    failures++;
}

var progId = WScript.Arguments.length > 1 ? WScript.Arguments[1] : "PixmoraTest.Object";
var o = new ActiveXObject(progId);

// Properties: plain syntax both ways; names are matched without regard to case.
check("new Value", o.Value, 0);
o.Value = 42;
check("Value", o.Value, 42);
check("value", o.value, 42);
o.Name = "żółw \ud83d\udc22";
check("Name", o.Name, "żółw \ud83d\udc22");
check("Length in UTF-16 units", o.Length("a\ud83d\udc22"), 3);

// Indexed properties: read by calling, written with $put; $get and $call explicitly.
o.$put("Cell", 2, 3, 99);
check("Cell(2, 3)", o.Cell(2, 3), 99);
check("Cell(3, 2)", o.Cell(3, 2), 0);
check("$get Cell", o.$get("Cell", 2, 3), 99);
o.$put("Value", 5);
check("$put Value", o.$get("Value"), 5);
check("$call Add", o.$call("Add", 1, 2, 3), 6);

// Optional arguments: omitted at the end, or passed as undefined anywhere.
check("Add(1)", o.Add(1), 111);
check("Add(1, 2)", o.Add(1, 2), 103);
check("Add(1, undefined, 3)", o.Add(1, undefined, 3), 14);
check("Add(1, 2, undefined)", o.Add(1, 2, undefined), 103);

// What script values arrive as.
var VT_I4 = 3, VT_R8 = 5, VT_BSTR = 8, VT_DISPATCH = 9, VT_ERROR = 10, VT_BOOL = 11;
check("int", o.TypeOf(7), VT_I4);
check("negative int", o.TypeOf(-2147483648), VT_I4);
check("int32 overflow", o.TypeOf(2147483648), VT_R8);
check("fraction", o.TypeOf(0.5), VT_R8);
check("string", o.TypeOf("s"), VT_BSTR);
check("bool", o.TypeOf(false), VT_BOOL);
check("null", o.TypeOf(null), 1);
check("undefined", o.TypeOf(undefined), VT_ERROR);
check("object", o.TypeOf(o), VT_DISPATCH);
check("bytes", o.TypeOf(new Uint8Array(2)), 0x2011);
check("array", o.TypeOf([1, 2]), 0x200C);
check("out holder", o.TypeOf({}), 0x400C);
// Byte views are byte arrays; any other typed array is its numbers.
check("ArrayBuffer", o.TypeOf(new ArrayBuffer(2)), 0x2011);
check("DataView", o.TypeOf(new DataView(new ArrayBuffer(2))), 0x2011);
check("clamped bytes", o.TypeOf(new Uint8ClampedArray(2)), 0x2011);
check("Uint16Array", o.TypeOf(new Uint16Array(2)), 0x200C);
check("Int8Array", o.TypeOf(new Int8Array(2)), 0x200C);
check("Echo Uint16Array", JSON.stringify(o.Echo(new Uint16Array([1, 300]))), "[1,300]");
check("Echo Float32Array", JSON.stringify(o.Echo(new Float32Array([0.5, -2]))), "[0.5,-2]");

// Values that come back: numbers, strings, booleans, arrays, byte arrays.
check("Echo number", o.Echo(2.25), 2.25);
check("Echo bool", o.Echo(true), true);
check("Echo null", o.Echo(null), null);
var nested = o.Echo([1, "a", [2, [3]]]);
check("Echo nested array", JSON.stringify(nested), '[1,"a",[2,[3]]]');
var items = o.Items();
check("Items", JSON.stringify(items), '[1,"two",2.5,true,[3,4]]');
check("Items is an array", Array.isArray(items), true);

var bytes = new Uint8Array([1, 2, 3, 250]);
var reversed = o.Reverse(bytes);
check("Reverse type", reversed instanceof Uint8Array, true);
check("Reverse", Array.prototype.join.call(reversed, ","), "250,3,2,1");
check("Reverse empty", o.Reverse(new Uint8Array(0)).length, 0);
check("Reverse of a slice", Array.prototype.join.call(o.Reverse(bytes.subarray(1, 3)), ","), "3,2");
check("Echo bytes", Array.prototype.join.call(o.Echo(bytes), ","), "1,2,3,250");

// Out parameters: a holder's value receives the result; in/out ones start from it.
var q = {}, r = {};
o.Split(17, 5, q, r);
check("quotient", q.value, 3);
check("remainder", r.value, 2);
var n = {value: 21};
o.Twice(n);
check("in/out", n.value, 42);

// Objects as results and as arguments.
var child = o.Child();
child.Value = 8;
check("child Value", child.Value, 8);
check("ValueOf(child)", o.ValueOf(child), 8);
check("parent unchanged", o.Value, 5);
var f = o.Add;
check("member read first, called later", f(0, 0, 0), 0);

// Failures: number is the HRESULT as signed 32-bit; text from the object or the host.
var e = checkThrows("Fail", function () { o.Fail("nie działa"); }, -2147418113, "nie działa");
check("Fail source", e.source, progId);
check("Fail is an Error", e instanceof Error, true);
checkThrows("type mismatch", function () { o.Add(1, "x"); }, -2147352571, "Type mismatch (argument 2)");
checkThrows("type mismatch of a put", function () { o.Value = "x"; }, -2147352571, "Type mismatch (argument 1)");
checkThrows("plain object put", function () { o.Value = {}; }, -2147352571, "Type mismatch (argument 1)");
check("plain object put changes nothing", o.Value, 5);
checkThrows("unknown name", function () { return o.Foo; }, -2147352570, "Unknown name: Foo");
checkThrows("unknown method", function () { o.Bar(1); }, -2147352570, "Unknown name: Bar");
checkThrows("unknown put", function () { o.Baz = 1; }, -2147352570, "Unknown name: Baz");
checkThrows("too many", function () { o.Add(1, 2, 3, 4); }, -2147352562, "Wrong number of arguments");
// The standard dispatch reports a missing required argument as "parameter not found".
checkThrows("required missing", function () { o.Add(); },
            progId == "PixmoraTest.Typed" ? -2147352572 : -2147352561, "Argument not optional");
checkThrows("read-only", function () { o.Live = 1; }, -2147352573, "Member not found: Live");
checkThrows("no such class", function () { new ActiveXObject("PixmoraTest.Nothing"); }, -2147221005,
            "Cannot create object PixmoraTest.Nothing: Invalid class string");
var thrown = false;
try { o.Add(function () {}); } catch (err) { thrown = err instanceof TypeError; }
check("function argument", thrown, true);

// Wrappers are released when the script lets go of them.
var live = o.Live;
(function () {
    for (var i = 0; i < 50; i++) o.Child().Value = i;
})();
check("children released", o.Live, live);
check("string form", String(o), "[object Object]");
check("JSON form", JSON.stringify({o: o}), '{"o":{}}');

finish("host_dispatch with " + progId);
