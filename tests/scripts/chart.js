// The Chart object from a script: its properties, a chart drawn into its
// Image and saved, the Image kept after the chart is gone, and its errors.
WScript.Include("prelude.js");
var folder = WScript.Arguments[0];
var E_UNEXPECTED = -2147418113;
var RED = 0x0000FF, BLUE = 0xFF0000, WHITE = 0xFFFFFF, BLACK = 0;

var chart = new ActiveXObject("Pixmora.Chart");
check("new DotSize", chart.DotSize, 5);
check("new MarginLeft", chart.MarginLeft, 0);
check("new MaxY", chart.MaxY, 0);
var img = chart.Image;
check("new Image width", img.Width, 0);
check("new Image font", img.FontName, "MS Sans Serif");

// Properties store what they are given.
chart.SetMargins(40, 20, 10, 30);          // left, right, top, bottom
check("SetMargins right", chart.MarginRight, 20);
check("SetMargins top", chart.MarginTop, 10);
chart.MarginBottom = -5;
check("MarginBottom", chart.MarginBottom, -5);
chart.MarginBottom = 30;
chart.SetMinMax(0, 12, -50, 50);
check("SetMinMax MaxX", chart.MaxX, 12);
check("SetMinMax MinY", chart.MinY, -50);
chart.MinX = 2.5;
check("MinX", chart.MinX, 2.5);
chart.MinX = 0;

// The empty ranges of a new chart fail before anything is drawn; on the
// new, empty Image the plot has no width either.
var fresh = new ActiveXObject("Pixmora.Chart");
check("empty Image", failure(function () { fresh.DrawPoints(""); }).description, "Invalid floating point operation");
fresh.Image.Width = 10;
fresh.Image.Height = 10;
var e = failure(function () { fresh.DrawPoints("1;1"); });
check("empty range description", e.description, "Floating point division by zero");
check("empty range source", e.source, "Pixmora.Chart");
check("empty range number", e.number, E_UNEXPECTED);

// A chart: 400 x 250, plot from column 40 to 379 and row 10 to 219.
img.Width = 400;
img.Height = 250;
chart.xLabels("Jan;Feb;Mar;Apr;May;Jun;Jul;Aug;Sep;Oct;Nov;Dec;\"\"");
chart.yLabels("-50;-25;0;25;50");
img.PenColor = RED;
chart.DrawPoints("0;-50;6;0;12;50");
img.PenColor = BLUE;
chart.DotSize = 1;
chart.DrawPoints("0 50 12 -50");   // blanks separate values as well
check("x axis", img.Pixel(200, 219), BLACK);
check("y axis", img.Pixel(40, 100), BLACK);
check("first point", img.Pixel(40, 219), RED);
check("red line", img.Pixel(100, 182), RED);
check("lines cross", img.Pixel(210, 114), BLUE);
check("last point dot", img.Pixel(380, 9), RED);
check("crossing line", img.Pixel(60, 21), BLUE);
check("no blue dot at the end", img.Pixel(380, 219), BLACK);
check("pen width put back", img.PenWidth, 1);

// The picture survives a trip through a file.
var path = folder + "/chart.bmp";
img.SaveBitmap(path);
var back = new ActiveXObject("Pixmora.Image");
back.LoadBitmap(path);
check("saved width", back.Width, 400);
check("saved point", back.Pixel(40, 219), RED);
img.SaveGif(folder + "/chart.gif");

// A bad value draws the points before it, then fails with its text.
var before = img.Pixel(100, 60);
e = failure(function () { chart.DrawPoints("1;40;2;forty;3;45"); });
check("bad value", e.description, "'forty' is not a valid floating point value");
check("one label", failure(function () { chart.xLabels("alone"); }).description, "Floating point division by zero");
check("turned labels", failure(function () { chart.xLabels("a;b", 1); }).description, "(no error)");

// The Image stays whole after the chart is gone.
chart = null;
img.Width = 420;
check("kept Image grows", img.Width, 420);
check("kept Image keeps the picture", img.Pixel(380, 9), RED);

finish("chart");
