// One step on a big picture, as a script makes it (whole process):
//   pixmora run bigpicture.js <step> <input> [output]
// Steps: none (start-up only), bmp-load, bmp-resize (Lanczos to 1000 x 750,
// saved as BMP), jpg-resize (the same, saved as JPEG quality 90), tiff-save
// (a BMP saved as LZW TIFF), tiff-load.
var args = WScript.Arguments;
var step = args(0);
var img = new ActiveXObject("Pixmora.Image");
if (step == "bmp-load") {
  img.LoadBitmap(args(1));
} else if (step == "bmp-resize") {
  img.LoadBitmap(args(1));
  img.Resize(1000, 750, 5);
  img.SaveBitmap(args(2));
} else if (step == "jpg-resize") {
  img.LoadJpg(args(1));
  img.Resize(1000, 750, 5);
  img.SaveJpg(args(2), 90);
} else if (step == "tiff-save") {
  img.LoadBitmap(args(1));
  img.SaveTiff(args(2), true);
} else if (step == "tiff-load") {
  img.LoadTiff(args(1));
} else if (step != "none") {
  throw new Error("unknown step " + step);
}
