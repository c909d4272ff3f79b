"""A few photographs to work on: JPEGs of different sizes and shapes drawn by
the Image object, and a file that is no picture, into a folder of their own
(the demo makes them for thumbnails.py).

    python3 examples/python/photos.py FOLDER
"""
import math
import os
import sys

import pixmora

folder = sys.argv[1] if len(sys.argv) > 1 else "photos"
if not os.path.isdir(folder):
    os.mkdir(folder)


def js_round(x):
    """Halves upwards, as the JavaScript example rounds."""
    return math.floor(x + 0.5)


shots = [
    # name, width, height, sky, ground, caption
    ("harbour", 640, 480, 0xE0B070, 0x704020, "Harbour"),
    ("tower", 360, 640, 0xF0C890, 0x305030, "Tower"),
    ("dunes", 800, 400, 0x80D0FF, 0x50A0E0, "Dunes"),
    ("pebble", 300, 300, 0xC0C0C0, 0x606060, "Pebble"),
]
for name, w, h, sky, ground, caption in shots:
    img = pixmora.Dispatch("Pixmora.Image")
    img.BrushColor = sky
    img.Width = w
    img.Height = h
    img.PenStyle = 5  # no outlines
    img.BrushColor = ground
    img.PolyGon(f"0,{h} 0,{js_round(h * 0.7)} {js_round(w * 0.4)},{js_round(h * 0.6)} "
                f"{w},{js_round(h * 0.75)} {w},{h}")
    img.BrushColor = 0x30C0FF
    r = js_round(min(w, h) / 8)
    img.Ellipse(w - 3 * r, r, w - r, 3 * r)
    img.BrushStyle = 1
    img.FontName = "Tahoma"
    img.FontSize = js_round(min(w, h) / 12)
    img.FontColor = 0xFFFFFF
    img.TextOut(r, r, caption)
    img.SaveJpg(os.path.join(folder, name + ".jpg"), 90)
# The same bytes as the JavaScript example writes, so that both folders match.
with open(os.path.join(folder, "notes.txt"), "w", encoding="utf-8", newline="\n") as notes:
    notes.write("Not a picture: thumbnails.js passes it by.\n")
print(f"{len(shots)} photos in {os.path.abspath(folder)}")
