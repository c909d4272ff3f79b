// The Gif object from a script: frames from Images and from BMP bytes made
// by hand, its properties, the bytes of the file, and its errors.
WScript.Include("prelude.js");
var folder = WScript.Arguments[0];
function text(bytes, from, n) {
    var s = "";
    for (var i = from; i < from + n; i++) s += String.fromCharCode(bytes[i]);
    return s;
}
// Where the 19-byte loop block starts, or -1.
function loopBlockAt(bytes) {
    for (var i = 0; i + 19 <= bytes.length; i++)
        if (bytes[i] == 0x21 && bytes[i + 1] == 0xFF && bytes[i + 2] == 0x0B && text(bytes, i + 3, 11) == "NETSCAPE2.0")
            return i;
    return -1;
}
// A 24-bit BMP file of w x h in one colour (0xBBGGRR), made byte by byte.
function bmp(w, h, color) {
    var stride = (w * 3 + 3) & ~3, size = 54 + stride * h;
    var b = new Uint8Array(size);
    function put32(at, v) { for (var i = 0; i < 4; i++) b[at + i] = (v >>> (8 * i)) & 0xFF; }
    b[0] = 66; b[1] = 77;
    put32(2, size); put32(10, 54); put32(14, 40); put32(18, w); put32(22, h);
    b[26] = 1; b[28] = 24;
    for (var y = 0; y < h; y++)
        for (var x = 0; x < w; x++) {
            var p = 54 + y * stride + x * 3;
            b[p] = (color >> 16) & 0xFF; b[p + 1] = (color >> 8) & 0xFF; b[p + 2] = color & 0xFF;
        }
    return b;
}

var E_UNEXPECTED = -2147418113;
var gif = new ActiveXObject("Pixmora.Gif");
check("new RepeatCount", gif.RepeatCount, 1);
check("new Looping", gif.Looping, true);
var e = failure(function () { gif.GetGif(); });
check("empty description", e.description, "Brak danych GIF do zapisu");
check("empty source", e.source, "Pixmora.Gif");
check("empty number", e.number, E_UNEXPECTED);

// Properties.
gif.RepeatCount = 70000;
check("RepeatCount 70000", gif.RepeatCount, 4464);
gif.RepeatCount = 40000;
check("RepeatCount 40000", gif.RepeatCount, 30000);
gif.RepeatCount = -1;
check("RepeatCount -1", gif.RepeatCount, 30000);
gif.Looping = 0;
check("Looping 0", gif.Looping, false);
gif.Looping = 7;
check("Looping 7", gif.Looping, true);
gif.RepeatCount = 2;

// Frames: an Image, the same Image changed, and BMP bytes made here.
var img = new ActiveXObject("Pixmora.Image");
img.BrushColor = 0xFFFFFF;
img.Width = 20;
img.Height = 10;
img.$put("Pixel", 1, 1, 0x0000FF);
check("first index", gif.AddImageFrame(img), 0);
img.$put("Pixel", 1, 1, 0x00FF00);
check("second index", gif.AddImageFrame(img, 250), 1);
check("bytes index", gif.AddBitmapFrame(bmp(30, 4, 0xFF0000), 1005), 2);

// Bad input fails with its message and keeps the frames.
check("not a BMP", failure(function () { gif.AddBitmapFrame(new Uint8Array([1, 2, 3, 4])); }).description,
      "Bitmap image is not valid");
check("not bytes", failure(function () { gif.AddBitmapFrame("BM"); }).description,
      "Variant does not hold a byte array");
check("cut BMP", failure(function () { gif.AddBitmapFrame(bmp(8, 8, 0).subarray(0, 40)); }).description,
      "Stream read error");
check("not an Image", failure(function () { gif.AddImageFrame(gif); }).description, "Type mismatch (argument 1)");

var bytes = gif.GetGif();
check("signature", text(bytes, 0, 6), "GIF89a");
check("screen width", bytes[6] | (bytes[7] << 8), 30);
check("screen height", bytes[8] | (bytes[9] << 8), 10);
var at = loopBlockAt(bytes);
check("loop block", at > 0, true);
check("loop count", bytes[at + 16] | (bytes[at + 17] << 8), 2);
WScript.WriteFile(folder + "/gif_animation.gif", bytes);
check("written", WScript.ReadFile(folder + "/gif_animation.gif").length, bytes.length);

// The first frame is a snapshot: loaded back, its pixel keeps the red it had when added.
var back = new ActiveXObject("Pixmora.Image");
back.SetGif(bytes);
check("first frame width", back.Width, 20);
check("first frame pixel", back.Pixel(1, 1), 0x0000FF);

// One frame with no interval: a plain GIF87a without any extension.
var still = new ActiveXObject("Pixmora.Gif");
still.AddImageFrame(img, 0);
var one = still.GetGif();
check("still signature", text(one, 0, 6), "GIF87a");
check("still has no loop block", loopBlockAt(one), -1);

finish("gif_animation");
