// Pictures in and out of files and byte arrays from a script: BMP, GIF, JPEG
// and TIFF, the JPEG marker scan with out parameters, effects and resizing.
WScript.Include("prelude.js");
var folder = WScript.Arguments[0];

var img = new ActiveXObject("Pixmora.Image");
img.BrushColor = 0x336699;
img.Width = 64;
img.Height = 48;
img.BrushColor = 0x00FF00;
img.Rectangle(8, 8, 40, 30);
img.PixelFormat = 6;

// Lossless forms keep every pixel.
img.SaveBitmap(folder + "/files.bmp");
img.SaveGif(folder + "/files.gif");
check("SaveTiff plain", img.SaveTiff(folder + "/files-plain.tif", false), 1);
check("SaveTiff LZW", img.SaveTiff(folder + "/files.tif"), 1);
var loaders = [["LoadBitmap", "/files.bmp"], ["LoadGif", "/files.gif"], ["LoadTiff", "/files.tif"],
               ["LoadTiff", "/files-plain.tif"]];
for (var i = 0; i < loaders.length; i++) {
    var back = new ActiveXObject("Pixmora.Image");
    back.$call(loaders[i][0], folder + loaders[i][1]);
    check(loaders[i][1] + " width", back.Width, 64);
    check(loaders[i][1] + " height", back.Height, 48);
    check(loaders[i][1] + " fill", back.Pixel(20, 20), 0x00FF00);
    check(loaders[i][1] + " outline", back.Pixel(8, 8), 0x000000);
    check(loaders[i][1] + " background", back.Pixel(50, 40), 0x336699);
}

// Byte arrays travel as Uint8Array and back.
var bytes = img.GetBitmap();
check("BMP signature", String.fromCharCode(bytes[0], bytes[1]), "BM");
var copy = new ActiveXObject("Pixmora.Image");
copy.SetBitmap(bytes);
check("SetBitmap", copy.Pixel(20, 20), 0x00FF00);

// JPEG: close, not exact; the marker scan reports size and quality through out parameters.
img.SaveJpg(folder + "/files.jpg", 80);
var w = {}, h = {}, q = {};
img.LoadJpgInfo(folder + "/files.jpg", w, h, q);
check("JPEG width", w.value, 64);
check("JPEG height", h.value, 48);
check("JPEG quality", q.value, 80);
var jpeg = new ActiveXObject("Pixmora.Image");
jpeg.SetJpg(img.GetJpg(95));
var p = jpeg.Pixel(20, 20);
if (Math.abs((p >> 8 & 0xFF) - 0xFF) > 12 || (p & 0xFF) > 12) throw new Error("JPEG colour too far: " + p.toString(16));

// A failed load leaves a clear message.
var failed = "";
try { img.LoadBitmap(folder + "/files.jpg"); } catch (e) { failed = e.description; }
check("not a BMP", failed, "Bitmap image is not valid");

// Effects and resizing.
img.Effect("invert");
check("inverted", img.Pixel(20, 20), 0xFF00FF);
img.Resize(32);
check("resized width", img.Width, 32);
check("resized height keeps the shape", img.Height, 24);
finish("image files");
