// A few photographs to work on: JPEGs of different sizes and shapes drawn by
// the Image object, and a file that is no picture, into a folder of their own
// (the demo makes them for thumbnails.js).
//
//   build/pixmora run examples/photos.js FOLDER
var fso = new ActiveXObject("Scripting.FileSystemObject");
var folder = WScript.Arguments.length > 0 ? WScript.Arguments(0) : "photos";
if (!fso.FolderExists(folder)) fso.CreateFolder(folder);

var shots = [
    // name, width, height, sky, ground, caption
    ["harbour", 640, 480, 0xE0B070, 0x704020, "Harbour"],
    ["tower", 360, 640, 0xF0C890, 0x305030, "Tower"],
    ["dunes", 800, 400, 0x80D0FF, 0x50A0E0, "Dunes"],
    ["pebble", 300, 300, 0xC0C0C0, 0x606060, "Pebble"]
];
for (var i = 0; i < shots.length; i++) {
    var s = shots[i], w = s[1], h = s[2];
    var img = new ActiveXObject("Pixmora.Image");
    img.BrushColor = s[3];
    img.Width = w;
    img.Height = h;
    img.PenStyle = 5;  // no outlines
    img.BrushColor = s[4];
    img.PolyGon("0," + h + " 0," + Math.round(h * 0.7) + " " + Math.round(w * 0.4) + "," + Math.round(h * 0.6) +
                " " + w + "," + Math.round(h * 0.75) + " " + w + "," + h);
    img.BrushColor = 0x30C0FF;
    var r = Math.round(Math.min(w, h) / 8);
    img.Ellipse(w - 3 * r, r, w - r, 3 * r);
    img.BrushStyle = 1;
    img.FontName = "Tahoma";
    img.FontSize = Math.round(Math.min(w, h) / 12);
    img.FontColor = 0xFFFFFF;
    img.TextOut(r, r, s[5]);
    img.SaveJpg(fso.BuildPath(folder, s[0] + ".jpg"), 90);
}
var notes = fso.CreateTextFile(fso.BuildPath(folder, "notes.txt"), true);
notes.WriteLine("Not a picture: thumbnails.js passes it by.");
notes.Close();
WScript.Echo(shots.length + " photos in " + fso.GetAbsolutePathName(folder));
