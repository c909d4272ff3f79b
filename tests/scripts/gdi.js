// The GDI object from a script: an image made from an Image, saved through
// encoders by MIME type, read back, drawn, adjusted and resized, and its errors.
WScript.Include("prelude.js");
var folder = WScript.Arguments[0];

var img = new ActiveXObject("Pixmora.Image");
img.BrushColor = 0x0000FF;
img.Width = 40;
img.Height = 30;
img.PenColor = 0x00FF00;
img.BrushColor = 0x00FF00;
img.Rectangle(38, 28, 40, 30);

var gdi = new ActiveXObject("Pixmora.GDI");
var none = failure(function () { return gdi.Width; });
check("no image: description", none.description, "No image");
check("no image: source", none.source, "Pixmora.GDI");
gdi.CreateFromImage(img);
check("width", gdi.Width, 40);
check("height", gdi.Height, 30);

// Each form by its MIME type, told apart by its first bytes, and read back.
var forms = [["image/png", "png", 0x89], ["image/jpeg", "jpg", 0xFF], ["image/bmp", "bmp", 0x42],
             ["image/gif", "gif", 0x47], ["image/tiff", "tif", 0x49]];
for (var i = 0; i < forms.length; i++) {
    var name = folder + "/gdi." + forms[i][1];
    gdi.SaveToFile(name, forms[i][0]);
    check(forms[i][0] + " first byte", WScript.ReadFile(name)[0], forms[i][2]);
    var back = new ActiveXObject("Pixmora.GDI");
    back.CreateFromFile(name);
    check(forms[i][0] + " read back", back.Width + "x" + back.Height, "40x30");
}

// A MIME type in capitals saves nothing and reports nothing.
gdi.SaveToFile(folder + "/gdi-capitals.png", "IMAGE/PNG");
check("capitals", failure(function () { WScript.ReadFile(folder + "/gdi-capitals.png"); }).description !== "(no error)", true);

// Drawn back, scaled to half, onto a white Image.
var png = new ActiveXObject("Pixmora.GDI");
png.CreateFromFile(folder + "/gdi.png");
var canvas = new ActiveXObject("Pixmora.Image");
canvas.BrushColor = 0xFFFFFF;
canvas.Width = 100;
canvas.Height = 100;
check("draw", png.Draw(canvas, 10, 10), 0);
check("drawn pixel", canvas.Pixel(10, 10), 0x0000FF);
check("drawn corner", canvas.Pixel(49, 39), 0x00FF00);
check("beside", canvas.Pixel(50, 39), 0xFFFFFF);
check("draw scaled", png.Draw(canvas, 60, 60, 20, 15), 0);
check("scaled pixel", canvas.Pixel(65, 65), 0x0000FF);

// A file that is not there gives the empty image: 0 x 0, drawing reports InvalidParameter.
var missing = new ActiveXObject("Pixmora.GDI");
missing.CreateFromFile(folder + "/no-such-file.png");
check("missing width", missing.Width, 0);
check("missing draw", missing.Draw(canvas, 0, 0, 5, 5), 2);

var blank = new ActiveXObject("Pixmora.GDI");
blank.Create();
blank.Clear(255);
check("created", blank.Width + "x" + blank.Height, "100x100");
check("red", blank.Draw(canvas) + ":" + canvas.Pixel(99, 99), "0:255");

// Locked pixels and geometry: red inverted is cyan; a thumbnail given to a new object.
check("lock", blank.LockBits(), 0);
blank.Invert();
check("unlock", blank.UnlockBits(), 0);
check("inverted", blank.Draw(canvas) + ":" + canvas.Pixel(0, 0), "0:" + 0xFFFF00);
var thumb = blank.GetThumbnailImage(50, 0, true);
check("thumbnail", thumb.Width + "x" + thumb.Height + " of " + blank.Width, "50x50 of 100");
blank.ResizeGS();
check("fitted", blank.Width + "x" + blank.Height, "335x198");

finish("gdi");
