// A contact sheet of every named effect and every Resize filter, each applied
// to the same small landscape that the script paints first.
//
//   build/pixmora run examples/effects.js [output folder]
var folder = WScript.Arguments.length > 0 ? WScript.Arguments[0] : ".";
var W = 200, H = 150;          // one picture
var CW = W + 12, CH = H + 30;  // one cell of the sheet, caption included

// The landscape: a sky fading to the horizon, a sun, hills, a house, a word.
function paint(img) {
    img.Width = W;
    img.Height = H;
    img.BrushStyle = 0;
    for (var y = 0; y < 90; y += 2) {
        var t = y / 90;
        img.BrushColor = (Math.round(250 - 40 * t) << 16) | (Math.round(170 + 60 * t) << 8) | Math.round(60 + 150 * t);
        img.FillRect(0, y, W, y + 2);
    }
    img.PenColor = 0x00A0FF; img.PenWidth = 2;
    img.BrushColor = 0x40E0FF; img.Ellipse(140, 18, 180, 58);
    img.PenWidth = 1;
    img.PenColor = 0x206020; img.BrushColor = 0x30A050;
    img.PolyGon("0,100 40,70 90,95 140,60 200,92 200,150 0,150");
    img.PenColor = 0x104010; img.BrushColor = 0x208040;
    img.PolyGon("0,125 60,105 120,128 200,110 200,150 0,150");
    img.PenColor = 0x202060; img.BrushColor = 0x4060D0; img.Rectangle(30, 92, 70, 125);
    img.BrushColor = 0x2030A0; img.PolyGon("26,93 50,75 74,93");
    img.BrushColor = 0xF0F0FF; img.Rectangle(38, 100, 48, 110); img.Rectangle(55, 105, 63, 125);
    img.BrushStyle = 1; img.FontName = "Tahoma"; img.FontSize = 14; img.FontColor = 0xFFFFFF;
    img.TextOut(95, 20, "Pixmora");
}

var shows = [
    ["original", null], ["contrast", 80], ["darkness", 90], ["lightness", 90],
    ["saturation", 40], ["saturation", 450], ["invert", null], ["grayscale", null],
    ["keepred", 255], ["keepgreen", 255], ["keepblue", 255], ["posterize", 64],
    ["solorize", 128], ["mosaic", 8], ["emboss", null], ["spray", 5],
    ["splitblur", 3], ["texturizeoverlap", 60], ["texturizetile", 60], ["wave", 6, 0],
    ["wave", 8, 1], ["twist", 60], ["maskoval", 0x202020], ["maskmandelbrot", null],
    ["flipdown", null], ["flipright", null], ["mirrordown", null], ["mirrorright", null],
    ["turnleft", null], ["turnright", null]
];
var methods = ["Bell", "Spline", "Triangle", "Box", "Hermite", "Lanczos3", "Mitchel"];

var columns = 6;
var rows = Math.ceil((shows.length + methods.length) / columns);
var sheet = new ActiveXObject("Pixmora.Image");
sheet.BrushColor = 0x303030;
sheet.Width = columns * CW + 12;
sheet.Height = rows * CH + 12;
sheet.BrushStyle = 1;
sheet.FontName = "Tahoma";
sheet.FontSize = 9;
sheet.FontColor = 0xE0E0E0;

var cell = 0;
function place(img, caption) {
    var x = 12 + (cell % columns) * CW, y = 12 + Math.floor(cell / columns) * CH;
    var w = img.Width, h = img.Height;
    if (w > W || h > H) {               // the turns stand on end: fit them
        img.Resize(Math.round(w * H / h), H, 5);
        w = img.Width; h = img.Height;
    }
    sheet.PasteRect(img.CopyRect(0, 0, w - 1, h - 1), x + (W - w) / 2, y);
    sheet.TextOut(x, y + H + 4, caption);
    cell++;
}

for (var i = 0; i < shows.length; i++) {
    var s = shows[i];
    var img = new ActiveXObject("Pixmora.Image");
    paint(img);
    var caption = s[0];
    if (s[1] !== null) {
        if (s.length > 2) img.Effect(s[0], s[1], s[2]); else img.Effect(s[0], s[1]);
        caption += " " + s.slice(1).join(", ");
    } else if (s[0] !== "original") {
        img.Effect(s[0]);
    }
    place(img, caption);
}

// Each filter: shrunk to a quarter and enlarged back, so that its blur and
// ringing show.
for (var m = 0; m < methods.length; m++) {
    var img = new ActiveXObject("Pixmora.Image");
    paint(img);
    img.Resize(W / 4, H / 4, m);
    img.Resize(W, H, m);
    place(img, "Resize " + m + " (" + methods[m] + ")");
}

var out = folder + "/effects.jpg";
sheet.SaveJpg(out, 90);
WScript.Echo("Saved " + out + " (" + sheet.Width + " x " + sheet.Height + ", " + cell + " pictures)");
