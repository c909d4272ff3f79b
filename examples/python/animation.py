"""An animated GIF drawn frame by frame: a ball bouncing over a floor.

    python3 examples/python/animation.py [out-folder]   -> out-folder/animation.gif
"""
import math
import sys

import pixmora

folder = sys.argv[1] if len(sys.argv) > 1 else "."
W, H, R, FLOOR = 120, 80, 7, 70
SKY, GROUND, BALL, SHINE = 0xF5E6C8, 0x3C7850, 0x2040E0, 0xC0D0FF  # 0xBBGGRR


def js_round(x):
    """Halves upwards, as the JavaScript example rounds."""
    return math.floor(x + 0.5)


# The background: sky, a floor, and a few stones on it.
scene = pixmora.Dispatch("Pixmora.Image")
scene.BrushColor = SKY
scene.Width = W
scene.Height = H
for y in range(FLOOR, H):
    for x in range(W):
        scene.SetPixel(x, y, 0x808080 if (x * 7 + y * 3) % 23 == 0 else GROUND)
background = scene.CopyRect(0, 0, W - 1, H - 1)  # BMP bytes

# The ball, drawn once pixel by pixel on a square of sky.
ball = pixmora.Dispatch("Pixmora.Image")
ball.BrushColor = SKY
ball.Width = 2 * R + 1
ball.Height = 2 * R + 1
for dy in range(-R, R + 1):
    for dx in range(-R, R + 1):
        if dx * dx + dy * dy <= R * R + R:
            shine = (dx + 3) * (dx + 3) + (dy + 3) * (dy + 3) < 8
            ball.SetPixel(dx + R, dy + R, SHINE if shine else BALL)
sprite = ball.CopyRect(0, 0, 2 * R, 2 * R)

# Each frame: the background, then the ball where its bounce has taken it.
gif = pixmora.Dispatch("Pixmora.Gif")
gif.RepeatCount = 0  # loop without end
frames = 24
for i in range(frames):
    t = (i % 12) / 12                    # two bounces
    height = 4 * t * (1 - t)             # 0 on the floor, 1 at the top
    cx = R + js_round((W - 2 * R - 1) * i / (frames - 1))
    cy = FLOOR - R - 1 - js_round(height * 50)
    scene.PasteRect(background, 0, 0)
    scene.PasteRect(sprite, cx - R, cy - R)
    gif.AddImageFrame(scene, 60)         # a copy of the picture as it is now
# A last frame from BMP bytes, held a little longer before the loop restarts.
count = gif.AddBitmapFrame(scene.CopyRect(0, 0, W - 1, H - 1), Interval=600) + 1

out = folder + "/animation.gif"
with open(out, "wb") as f:
    f.write(gif.GetGif())
print(f"Saved {out} ({count} frames, {W} x {H})")
