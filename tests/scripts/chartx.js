// The ChartX object from a script: its defaults and properties, pie and bar
// series with their limits and errors, drawing into its Image, the picture
// saved and loaded back, and series objects that outlive their chart.
WScript.Include("prelude.js");
var folder = WScript.Arguments[0];
function countColour(img, colour, step) {
    var n = 0;
    for (var y = 0; y < img.Height; y += step)
        for (var x = 0; x < img.Width; x += step) if (img.Pixel(x, y) == colour) n++;
    return n;
}
var E_UNEXPECTED = -2147418113, AUTO = 0x20000000;
var RED = 0x0000FF, BLUE = 0xFF0000, YELLOW = 0x00FFFF;

// Defaults and properties.
var chart = new ActiveXObject("Pixmora.ChartX");
check("LegendVisible", chart.LegendVisible, true);
check("View3d", chart.View3d, true);
check("Color", chart.Color, 16777215);
check("LegendTextStyle", chart.LegendTextStyle, 1);
check("Title", chart.Title, "");
chart.Title = "Sales";
check("Title read back", chart.Title, "Sales\r\n");
chart.LegendTextStyle = 257;
check("LegendTextStyle 257", chart.LegendTextStyle, 1);
chart.GridVisible = false;
check("GridVisible", chart.GridVisible, false);
chart.LeftTitle = "Units";
check("LeftTitle", chart.LeftTitle, "Units");
chart.BottomTitle = "Month";
check("BottomTitle", chart.BottomTitle, "Month");
chart.SetMargins(10, 10, 10, 10);
var first = chart.Image, second = chart.Image;
first.Width = 7;
check("Image is one object", second.Width, 7);

// A pie.
var pie = chart.AddPieSerie();
check("first slice", pie.AddPie(30, "North", RED), 0);
check("second slice", pie.AddPie(10, "South", BLUE), 1);
check("third slice", pie.AddPie(20, "East", AUTO), 2);
check("Count", pie.Count, 3);
check("Delete", pie.Delete(2), 2);
var e = failure(function () { pie.Delete(5); });
check("Delete 5", e.description, "List index out of bounds (5)");
check("Delete 5 source", e.source, "Pixmora.PieSerie");
check("Delete 5 number", e.number, E_UNEXPECTED);
pie.RotationAngle = 450;
check("RotationAngle 450", pie.RotationAngle, 90);
check("RotationAngle -1", failure(function () { pie.RotationAngle = -1; }).description,
      "Rotation Angle must be between 0 and 359 degrees");
check("RotationAngle kept", pie.RotationAngle, 90);
pie.RotationAngle = 0;
pie.Circled = true;
pie.MarksVisible = false;

// Drawn on a yellow panel: slices in proportion, nothing of the old picture left.
var img = chart.Image;
img.Width = 240;
img.Height = 180;
chart.Color = YELLOW;
chart.LegendVisible = false;
chart.View3d = false;
chart.Draw();
check("corner", img.Pixel(0, 179), YELLOW);
var red = countColour(img, RED, 2), blue = countColour(img, BLUE, 2);
check("slices 3:1", Math.abs(red / blue - 3) < 0.3, true);

// Saved as a GIF and loaded back.
img.SaveGif(folder + "/chartx_pie.gif");
var back = new ActiveXObject("Pixmora.Image");
back.LoadGif(folder + "/chartx_pie.gif");
check("loaded width", back.Width, 240);
check("loaded corner", back.Pixel(0, 179), YELLOW);

// Bars.
var bars = new ActiveXObject("Pixmora.ChartX");
bars.Image.Width = 320;
bars.Image.Height = 200;
var sold = bars.AddBarSerie();
check("first bar", sold.AddBar(5, "Mon", AUTO), 0);
check("second bar", sold.AddBar(-2, "Tue", AUTO), 1);
check("bar colour is a real colour", sold.Color >= 0 && sold.Color != AUTO, true);
var colour = sold.Color;
sold.Color = -1;
check("Color -1 keeps the colour", sold.Color, colour);
sold.BarWidthPercent = 100;
check("BarWidthPercent 100", sold.BarWidthPercent, 100);
check("BarWidthPercent 0", failure(function () { sold.BarWidthPercent = 0; }).description,
      "Bar Width Percent must be between 1 and 100");
check("BarWidthPercent 101", failure(function () { sold.BarWidthPercent = 101; }).description,
      "Bar Width Percent must be between 1 and 100");
var other = bars.AddBarSerie();
other.BarSideMargins = false;
check("BarSideMargins shared", sold.BarSideMargins, false);
sold.BarStyle = 3;
check("BarStyle", sold.BarStyle, 3);
sold.MarksStyle = 8;
check("MarksStyle", sold.MarksStyle, 8);
sold.Delete(1);
check("bar Count", sold.Count, 1);
bars.Zoom(50);
bars.Draw();
bars.Image.SaveBitmap(folder + "/chartx_bars.bmp");
check("bars written", WScript.ReadFile(folder + "/chartx_bars.bmp").length > 320 * 200 * 3, true);

// Series objects without a chart.
check("PieSerie by itself", failure(function () { new ActiveXObject("Pixmora.PieSerie").Count; }).description,
      "PieSerie has no series: get one from ChartX.AddPieSerie");
check("BarSerie by itself", failure(function () { new ActiveXObject("Pixmora.BarSerie").AddBar(1, "", 0); }).description,
      "BarSerie has no series: get one from ChartX.AddBarSerie");

// A series object whose ChartX is gone fails; the Image taken from it lives on.
function orphan() {
    var c = new ActiveXObject("Pixmora.ChartX");
    c.Image.Width = 30;
    c.Image.Height = 20;
    var s = c.AddPieSerie();
    s.AddPie(1, "a", AUTO);
    return { serie: s, image: c.Image };
}
var left = orphan();
check("orphan serie", failure(function () { left.serie.Count; }).description,
      "The ChartX of this PieSerie has been released");
check("orphan image", left.image.Width, 30);

finish("chartx");
