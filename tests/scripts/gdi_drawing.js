// The GDI object's pen, text and transfer form from a script: numbers as a
// script passes them (the amount a double turned into currency), and the
// form's refusal as the script sees it.
var folder = WScript.Arguments[0];
WScript.Include("prelude.js");

var gdi = new ActiveXObject("Pixmora.GDI");
check("pen colour", gdi.PenColor, 0);
gdi.PenAlpha = 300;
check("pen alpha: low 8 bits", gdi.PenAlpha, 44);
gdi.PenWidth = 1.5;
check("pen width", gdi.PenWidth, 1.5);
check("form without an image", failure(function () { gdi.FillDruczek("a", "1", 1, "b", "c"); }).description, "No image");

gdi.Create(800, 300);
gdi.Clear();
gdi.FillDruczek("Odbiorca", "61 1090 1014 0000 0712 1981 2874", 0.995, "Zleceniodawca", "Tytu\u0142em");
var canvas = new ActiveXObject("Pixmora.Image");
canvas.BrushColor = 0xFFFFFF;
canvas.Width = 800;
canvas.Height = 300;
gdi.Draw(canvas);
// 0.995 is 1.00: four cells from x 525, the fifth empty.
function inkIn(x0, y0, x1, y1) {
    for (var y = y0; y < y1; y++)
        for (var x = x0; x < x1; x++)
            if (canvas.Pixel(x, y) !== 0xFFFFFF) return true;
    return false;
}
check("fourth amount cell", inkIn(525 + 3 * 19, 108, 525 + 4 * 19, 132), true);
check("fifth amount cell", inkIn(525 + 4 * 19, 108, 525 + 5 * 19, 132), false);

var refused = failure(function () { gdi.FillDruczek("a", "1", 1000000000, "b", "c"); });
check("milliard: source", refused.source, "Pixmora.GDI");
check("milliard: description", refused.description, "Amount out of range (0 to 999999999.99)");

gdi.SaveToFile(folder + "/gdi_drawing_form.png", "image/png");
finish("gdi_drawing");
