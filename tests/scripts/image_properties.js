// An Image's size, colours and formats, set and read back from a script.
WScript.Include("prelude.js");

var img = new ActiveXObject("Pixmora.Image");
check("new Width", img.Width, 0);
check("new PixelFormat", img.PixelFormat, 0);
check("new Monochrome", img.Monochrome, false);
check("new FontName", img.FontName, "MS Sans Serif");
check("new FontSize", img.FontSize, 8);
check("new FontColor", img.FontColor, -2147483640);

img.BrushColor = 0x00FF00;
img.Width = 120;
img.Height = 40;
check("Width", img.Width, 120);
check("Height", img.Height, 40);
check("painted with the brush", img.Pixel(119, 39), 0x00FF00);
check("outside", img.Pixel(120, 0), -1);

img.$put("Pixel", 3, 4, 0x0000FF);
check("Pixel", img.Pixel(3, 4), 0x0000FF);

img.BrushStyle = 9;
check("BrushStyle", img.BrushStyle, 1);
check("BrushColor after Clear", img.BrushColor, 16777215);
img.FontStyle = 19;
check("FontStyle", img.FontStyle, 3);
img.PenWidth = -5;
check("PenWidth", img.PenWidth, 1);
img.X = 10;
check("X", img.X, 10);
check("Y kept", img.Y, 0);

for (var f = 0; f <= 7; f++) {
    img.PixelFormat = f;
    check("PixelFormat " + f, img.PixelFormat, f);
    check("size kept at " + f, img.Width * 1000 + img.Height, 120040);
}

var failed = false;
try {
    img.PixelFormat = 8;
} catch (e) {
    failed = true;
    check("error source", e.source, "Pixmora.Image");
    check("error description", e.description, "Invalid pixel format");
    check("error number", e.number, -2147418113);  // the member's E_UNEXPECTED
}
check("PixelFormat 8 refused", failed, true);
check("format kept", img.PixelFormat, 7);

// Values of the wrong type are refused, not read as 0 or as raw bytes.
var width = img.Width;
check("Width = {}", failure(function () { img.Width = {}; }).description, "Type mismatch (argument 1)");
check("Width kept", img.Width, width);
var bmp = img.GetBitmap();
var words = new Uint16Array(bmp.buffer.slice(0, bmp.length - bmp.length % 2));
check("SetBitmap of a Uint16Array", failure(function () { img.SetBitmap(words); }).description,
      "Variant does not hold a byte array");
check("size kept after it", img.Width, width);
check("SetBitmap of its ArrayBuffer", failure(function () { img.SetBitmap(bmp.buffer); }).description, "(no error)");
finish("image properties");
