"""Converting between the file forms: one picture saved as BMP, GIF, JPEG and
TIFF, each read back and converted on to the next form, with a thumbnail.

    python3 examples/python/convert.py [output folder]
"""
import math
import sys

import pixmora

folder = sys.argv[1] if len(sys.argv) > 1 else "."


def js_round(x):
    """Halves upwards, as the JavaScript example rounds."""
    return math.floor(x + 0.5)


# A picture to convert: a sunset made of bands, a sun and a caption.
img = pixmora.Dispatch("Pixmora.Image")
img.Width = 480
img.Height = 320
for y in range(0, 320, 8):
    t = y / 320
    img.BrushColor = js_round(80 + 100 * t) << 16 | js_round(60 + 120 * t) << 8 | js_round(255 - 80 * t)
    img.FillRect(0, y, 480, y + 8)
img.PenStyle = 5
img.BrushColor = 0x40D0FF
img.Ellipse(300, 60, 400, 160)
img.BrushColor = 0x204020
img.PolyGon("0,320 0,240 120,200 260,250 380,210 480,260 480,320")
img.BrushStyle = 1
img.FontName = "Tahoma"
img.FontSize = 20
img.FontColor = 0xFFFFFF
img.TextOut(24, 24, "Pixmora converts")

img.SaveBitmap(folder + "/convert.bmp")

# BMP -> GIF (reduced to 256 colours from the picture's own histogram)
step = pixmora.Dispatch("Pixmora.Image")
step.LoadBitmap(folder + "/convert.bmp")
step.SaveGif(folder + "/convert.gif")

# GIF -> JPEG at quality 85, keeping the bytes for a web page
step.LoadGif(folder + "/convert.gif")
with open(folder + "/convert.jpg", "wb") as f:
    f.write(step.GetJpg(85))

# JPEG -> TIFF with LZW compression
step.LoadJpg(folder + "/convert.jpg")
step.SaveTiff(folder + "/convert.tif", Compressing=True)

# TIFF -> a 160-pixel-wide Lanczos thumbnail as JPEG
step.LoadTiff(folder + "/convert.tif")
step.Resize(160, StrechMethod=5)
step.SaveJpg(folder + "/convert-thumb.jpg", 90)

w, h, q = step.LoadJpgInfo(folder + "/convert-thumb.jpg")
print(f"convert: BMP, GIF, JPEG and TIFF in {folder}; thumbnail {w} x {h} at quality {q}")
