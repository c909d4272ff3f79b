// The GDI object: a picture of an Image taken into the imaging library, saved
// as PNG by its MIME type, read back from the file and drawn, smaller, into a
// frame of another Image.
//
//   build/pixmora run examples/gdi.js [output folder]
var folder = WScript.Arguments.length > 0 ? WScript.Arguments[0] : ".";

var img = new ActiveXObject("Pixmora.Image");
img.Width = 240;
img.Height = 160;
img.BrushColor = 0xFFF4E8;
img.FillRect(0, 0, img.Width, img.Height);
img.PenColor = 0x703000;
img.PenWidth = 2;
img.BrushColor = 0x30A0F0;
img.Ellipse(20, 20, 140, 140);
img.BrushColor = 0x60C060;
img.Rectangle(110, 50, 220, 140);

var gdi = new ActiveXObject("Pixmora.GDI");
gdi.CreateFromImage(img);
gdi.SaveToFile(folder + "/gdi.png", "image/png");

var back = new ActiveXObject("Pixmora.GDI");
back.CreateFromFile(folder + "/gdi.png");
var frame = new ActiveXObject("Pixmora.Image");
frame.Width = 280;
frame.Height = 200;
frame.BrushColor = 0x404040;
frame.FillRect(0, 0, frame.Width, frame.Height);
back.Draw(frame, 20, 20, 240, 160);
back.Draw(frame, 200, 130, 60, 40);
frame.SaveGif(folder + "/gdi_frame.gif");
WScript.Echo("Saved " + folder + "/gdi.png (" + back.Width + " x " + back.Height + ") and gdi_frame.gif");
