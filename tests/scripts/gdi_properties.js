// The GDI object's property items from a script: a JPEG given a small EXIF
// block, its keys listed as an array, values read in any capitals, a change
// written into another file and read back.
var folder = WScript.Arguments[0];
WScript.Include("prelude.js");

// Make "Pixmora", Orientation 6, and in the EXIF directory an exposure of 1/250 s.
var block = [0x49,0x49,0x2A,0x00,0x08,0x00,0x00,0x00,0x03,0x00,0x0F,0x01,0x02,0x00,0x08,0x00,0x00,0x00,
    0x32,0x00,0x00,0x00,0x12,0x01,0x03,0x00,0x01,0x00,0x00,0x00,0x06,0x00,0x00,0x00,0x69,0x87,0x04,0x00,
    0x01,0x00,0x00,0x00,0x3A,0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x50,0x69,0x78,0x6D,0x6F,0x72,0x61,0x00,
    0x01,0x00,0x9A,0x82,0x05,0x00,0x01,0x00,0x00,0x00,0x4C,0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x01,0x00,
    0x00,0x00,0xFA,0x00,0x00,0x00];
var gdi = new ActiveXObject("Pixmora.GDI");
gdi.Create(20, 10);
var plain = folder + "/props-plain.jpg";
gdi.SaveJpgToFile(plain);
var jpeg = WScript.ReadFile(plain);
var segment = [0xFF, 0xE1, 0, block.length + 8, 0x45, 0x78, 0x69, 0x66, 0, 0].concat(block);
var file = new Uint8Array(jpeg.length + segment.length);
file.set(jpeg.subarray(0, 2), 0);
file.set(segment, 2);
file.set(jpeg.subarray(2), 2 + segment.length);
var camera = folder + "/props-camera.jpg";
WScript.WriteFile(camera, file);

gdi.CreateFromFile(camera);
check("before listing", gdi.Property("EquipMake"), "");
var keys = gdi.ReadProperties();
check("keys", keys.join(","), "EquipMake,Orientation,ExifIFD,ExifExposureTime");
check("EXIF directory offset", gdi.Property("ExifIFD"), "58");
check("make", gdi.Property("EquipMake"), "Pixmora");
check("exposure", gdi.Property("exifexposuretime"), "0.004");
check("set", gdi.SetProperty("Orientation", 3), 0);
check("orientation", gdi.Property("ORIENTATION"), "3");

var other = new ActiveXObject("Pixmora.GDI");
other.Create(5, 5);
check("no items", other.ReadProperties().length, 0);
check("copy to", gdi.CopyExifTo(plain), 0);
other.CreateFromFile(plain);
other.ReadProperties();
check("copied make", other.Property("EquipMake"), "Pixmora");
check("copied orientation", other.Property("Orientation"), "3");
check("missing file", gdi.CopyExifTo(folder + "/none.jpg"), -2);

finish("gdi_properties");
