// Converting between the file forms: one picture saved as BMP, GIF, JPEG and
// TIFF, each read back and converted on to the next form, with a thumbnail.
//
//   build/pixmora run examples/convert.js [output folder]
var folder = WScript.Arguments.length > 0 ? WScript.Arguments[0] : ".";

// A picture to convert: a sunset made of bands, a sun and a caption.
var img = new ActiveXObject("Pixmora.Image");
img.Width = 480;
img.Height = 320;
for (var y = 0; y < 320; y += 8) {
    var t = y / 320;
    img.BrushColor = Math.round(80 + 100 * t) << 16 | Math.round(60 + 120 * t) << 8 | Math.round(255 - 80 * t);
    img.FillRect(0, y, 480, y + 8);
}
img.PenStyle = 5;
img.BrushColor = 0x40D0FF;
img.Ellipse(300, 60, 400, 160);
img.BrushColor = 0x204020;
img.PolyGon("0,320 0,240 120,200 260,250 380,210 480,260 480,320");
img.BrushStyle = 1;
img.FontName = "Tahoma";
img.FontSize = 20;
img.FontColor = 0xFFFFFF;
img.TextOut(24, 24, "Pixmora converts");

img.SaveBitmap(folder + "/convert.bmp");

// BMP -> GIF (reduced to 256 colours from the picture's own histogram)
var step = new ActiveXObject("Pixmora.Image");
step.LoadBitmap(folder + "/convert.bmp");
step.SaveGif(folder + "/convert.gif");

// GIF -> JPEG at quality 85, keeping the byte array for a web page
step.LoadGif(folder + "/convert.gif");
WScript.WriteFile(folder + "/convert.jpg", step.GetJpg(85));

// JPEG -> TIFF with LZW compression
step.LoadJpg(folder + "/convert.jpg");
step.SaveTiff(folder + "/convert.tif", true);

// TIFF -> a 160-pixel-wide Lanczos thumbnail as JPEG
step.LoadTiff(folder + "/convert.tif");
step.Resize(160, -1, 5);
step.SaveJpg(folder + "/convert-thumb.jpg", 90);

var w = {}, h = {}, q = {};
step.LoadJpgInfo(folder + "/convert-thumb.jpg", w, h, q);
WScript.Echo("convert: BMP, GIF, JPEG and TIFF in " + folder + "; thumbnail " + w.value + " x " + h.value +
             " at quality " + q.value);
