// The server's classes as a script meets them through the host: creation by
// ProgID, properties, indexed properties, defaults of optional arguments, and
// the error path of the standard dispatch and of a failing member.
WScript.Include("prelude.js");
function checkFailure(what, fn, number, source, description) {
    var e = failure(fn);
    check(what + " number", e.number, number);
    check(what + " source", e.source, source);
    check(what + " description", e.description, description);
}

var classes = ["Image", "Gif", "Chart", "ChartX", "PieSerie", "BarSerie", "GDI", "Capture"];
for (var i = 0; i < classes.length; i++)
    check("create " + classes[i], typeof new ActiveXObject("Pixmora." + classes[i]), "object");
check("Jpg has no class", /^Cannot create object Pixmora\.Jpg/.test(failure(function () {
    new ActiveXObject("Pixmora.Jpg");
}).description), true);

var img = new ActiveXObject("Pixmora.Image");
check("new Width", img.Width, 0);
check("new FontName", img.FontName, "MS Sans Serif");
check("new Monochrome", img.Monochrome, false);
img.Width = 20;
img.height = 10;  // names are matched without regard to case
check("Width", img.Width, 20);
check("Height", img.Height, 10);
img.$put("Pixel", 3, 4, 0x0000FF);
check("Pixel", img.Pixel(3, 4), 0x0000FF);
check("Pixel outside", img.Pixel(-1, 0), -1);

var E_UNEXPECTED = -2147418113;
checkFailure("failing member", function () { img.PixelFormat = 8; }, E_UNEXPECTED, "Pixmora.Image",
             "Invalid pixel format");
checkFailure("type mismatch", function () { img.Rectangle(1, 2, "three", 4); }, -2147352571, "Pixmora.Image",
             "Type mismatch (argument 3)");
checkFailure("missing argument", function () { img.Rectangle(1, 2, 3); }, -2147352572, "Pixmora.Image",
             "Argument not optional");
checkFailure("too many arguments", function () { img.MoveTo(1, 2, 3); }, -2147352562, "Pixmora.Image",
             "Wrong number of arguments");
checkFailure("unknown name", function () { img.Frobnicate(); }, -2147352570, "Pixmora.Image",
             "Unknown name: Frobnicate");

// Members read through the type information are never run by a plain read.
check("method read without a call", typeof img.Rectangle, "function");
check("indexed property read without a call", typeof img.Pixel, "function");

finish("server_dispatch");
