"""A first script: draws a small picture and saves it as JPEG.

    pixmora register                                (once)
    python3 examples/python/first.py [output folder]
"""
import sys

import pixmora

folder = sys.argv[1] if len(sys.argv) > 1 else "."
out = folder + "/first.jpg"

img = pixmora.Dispatch("Pixmora.Image")
img.Width = 320
img.Height = 200

# Background, then a filled circle with a thick outline (colours are 0xBBGGRR).
img.BrushColor = 0xF0E0D0
img.FillRect(0, 0, img.Width, img.Height)
img.PenColor = 0x804000
img.PenWidth = 3
img.BrushColor = 0x40C0FF
img.Ellipse(20, 20, 180, 180)

# Text on a clear background, once level and once turned a quarter turn.
img.BrushStyle = 1
img.FontName = "Tahoma"
img.FontSize = 14
img.FontColor = 0x202020
img.TextOut(200, 60, "Pixmora")
img.TextOut(290, 190, "turned", Degree=90)

img.SaveJpg(out, Quality=85)
print(f"Saved {out} ({img.Width} x {img.Height}, pixel at 100,100 = {img.Pixel(100, 100):x})")
