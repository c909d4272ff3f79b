// A first script: draws a small picture and saves it as JPEG.
//
//   build/pixmora register                      (once: registers build/libpixmora.so)
//   build/pixmora run examples/first.js [output folder]
var folder = WScript.Arguments.length > 0 ? WScript.Arguments[0] : ".";
var out = folder + "/first.jpg";

var img = new ActiveXObject("Pixmora.Image");
img.Width = 320;
img.Height = 200;

// Background, then a filled circle with a thick outline (colours are 0xBBGGRR).
img.BrushColor = 0xF0E0D0;
img.FillRect(0, 0, img.Width, img.Height);
img.PenColor = 0x804000;
img.PenWidth = 3;
img.BrushColor = 0x40C0FF;
img.Ellipse(20, 20, 180, 180);

// Text on a clear background, once level and once turned a quarter turn.
img.BrushStyle = 1;
img.FontName = "Tahoma";
img.FontSize = 14;
img.FontColor = 0x202020;
img.TextOut(200, 60, "Pixmora");
img.TextOut(290, 190, "turned", 90);

img.SaveJpg(out, 85);
WScript.Echo("Saved " + out + " (" + img.Width + " x " + img.Height + ", pixel at 100,100 = " +
             img.Pixel(100, 100).toString(16) + ")");
