// An animated GIF drawn frame by frame: a ball bouncing over a floor.
//
//   build/pixmora register                                (once)
//   build/pixmora run examples/animation.js [out-folder]  -> out-folder/animation.gif
var folder = WScript.Arguments.length > 0 ? WScript.Arguments[0] : ".";
var W = 120, H = 80, R = 7, FLOOR = 70;
var SKY = 0xF5E6C8, GROUND = 0x3C7850, BALL = 0x2040E0, SHINE = 0xC0D0FF;  // 0xBBGGRR

// The background: sky, a floor, and a few stones on it.
var scene = new ActiveXObject("Pixmora.Image");
scene.BrushColor = SKY;
scene.Width = W;
scene.Height = H;
for (var y = FLOOR; y < H; y++)
    for (var x = 0; x < W; x++) scene.$put("Pixel", x, y, (x * 7 + y * 3) % 23 == 0 ? 0x808080 : GROUND);
var background = scene.CopyRect(0, 0, W - 1, H - 1);  // a BMP byte array

// The ball, drawn once pixel by pixel on a square of sky.
var ball = new ActiveXObject("Pixmora.Image");
ball.BrushColor = SKY;
ball.Width = 2 * R + 1;
ball.Height = 2 * R + 1;
for (var dy = -R; dy <= R; dy++)
    for (var dx = -R; dx <= R; dx++) {
        var d = dx * dx + dy * dy;
        if (d <= R * R + R) ball.$put("Pixel", dx + R, dy + R, (dx + 3) * (dx + 3) + (dy + 3) * (dy + 3) < 8 ? SHINE : BALL);
    }
var sprite = ball.CopyRect(0, 0, 2 * R, 2 * R);

// Each frame: the background, then the ball where its bounce has taken it.
var gif = new ActiveXObject("Pixmora.Gif");
gif.RepeatCount = 0;  // loop without end
var frames = 24;
for (var i = 0; i < frames; i++) {
    var t = (i % 12) / 12;                   // two bounces
    var height = 4 * t * (1 - t);            // 0 on the floor, 1 at the top
    var cx = R + Math.round((W - 2 * R - 1) * i / (frames - 1));
    var cy = FLOOR - R - 1 - Math.round(height * 50);
    scene.PasteRect(background, 0, 0);
    scene.PasteRect(sprite, cx - R, cy - R);
    gif.AddImageFrame(scene, 60);            // a copy of the picture as it is now
}
// A last frame from BMP bytes, held a little longer before the loop restarts.
var count = gif.AddBitmapFrame(scene.CopyRect(0, 0, W - 1, H - 1), 600) + 1;

var out = folder + "/animation.gif";
WScript.WriteFile(out, gif.GetGif());
WScript.Echo("Saved " + out + " (" + count + " frames, " + W + " x " + H + ")");
