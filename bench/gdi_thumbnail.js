// A thumbnail of a picture 160 pixels wide, as a script makes it:
//   pixmora run gdi_thumbnail.js picture.jpg thumbnail.jpg
var gdi = new ActiveXObject("Pixmora.GDI");
gdi.CreateFromFile(WScript.Arguments[0]);
gdi.GetThumbnailImage(160);
gdi.SaveJpgToFile(WScript.Arguments[1], 85);
