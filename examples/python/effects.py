"""A contact sheet of every named effect and every Resize filter, each applied
to the same small landscape that the script paints first.

    python3 examples/python/effects.py [output folder]
"""
import math
import sys

import pixmora

folder = sys.argv[1] if len(sys.argv) > 1 else "."
W, H = 200, 150          # one picture
CW, CH = W + 12, H + 30  # one cell of the sheet, caption included


def js_round(x):
    """Halves upwards, as the JavaScript example rounds."""
    return math.floor(x + 0.5)


def paint(img):
    """The landscape: a sky fading to the horizon, a sun, hills, a house, a word."""
    img.Width = W
    img.Height = H
    img.BrushStyle = 0
    for y in range(0, 90, 2):
        t = y / 90
        img.BrushColor = (js_round(250 - 40 * t) << 16) | (js_round(170 + 60 * t) << 8) | js_round(60 + 150 * t)
        img.FillRect(0, y, W, y + 2)
    img.PenColor = 0x00A0FF; img.PenWidth = 2
    img.BrushColor = 0x40E0FF; img.Ellipse(140, 18, 180, 58)
    img.PenWidth = 1
    img.PenColor = 0x206020; img.BrushColor = 0x30A050
    img.PolyGon("0,100 40,70 90,95 140,60 200,92 200,150 0,150")
    img.PenColor = 0x104010; img.BrushColor = 0x208040
    img.PolyGon("0,125 60,105 120,128 200,110 200,150 0,150")
    img.PenColor = 0x202060; img.BrushColor = 0x4060D0; img.Rectangle(30, 92, 70, 125)
    img.BrushColor = 0x2030A0; img.PolyGon("26,93 50,75 74,93")
    img.BrushColor = 0xF0F0FF; img.Rectangle(38, 100, 48, 110); img.Rectangle(55, 105, 63, 125)
    img.BrushStyle = 1; img.FontName = "Tahoma"; img.FontSize = 14; img.FontColor = 0xFFFFFF
    img.TextOut(95, 20, "Pixmora")


shows = [
    ("original",), ("contrast", 80), ("darkness", 90), ("lightness", 90),
    ("saturation", 40), ("saturation", 450), ("invert",), ("grayscale",),
    ("keepred", 255), ("keepgreen", 255), ("keepblue", 255), ("posterize", 64),
    ("solorize", 128), ("mosaic", 8), ("emboss",), ("spray", 5),
    ("splitblur", 3), ("texturizeoverlap", 60), ("texturizetile", 60), ("wave", 6, 0),
    ("wave", 8, 1), ("twist", 60), ("maskoval", 0x202020), ("maskmandelbrot",),
    ("flipdown",), ("flipright",), ("mirrordown",), ("mirrorright",),
    ("turnleft",), ("turnright",),
]
methods = ["Bell", "Spline", "Triangle", "Box", "Hermite", "Lanczos3", "Mitchel"]

columns = 6
rows = math.ceil((len(shows) + len(methods)) / columns)
sheet = pixmora.Dispatch("Pixmora.Image")
sheet.BrushColor = 0x303030
sheet.Width = columns * CW + 12
sheet.Height = rows * CH + 12
sheet.BrushStyle = 1
sheet.FontName = "Tahoma"
sheet.FontSize = 9
sheet.FontColor = 0xE0E0E0

cell = 0


def place(img, caption):
    global cell
    x, y = 12 + (cell % columns) * CW, 12 + (cell // columns) * CH
    w, h = img.Width, img.Height
    if w > W or h > H:  # the turns stand on end: fit them
        img.Resize(js_round(w * H / h), H, 5)
        w, h = img.Width, img.Height
    sheet.PasteRect(img.CopyRect(0, 0, w - 1, h - 1), x + (W - w) / 2, y)
    sheet.TextOut(x, y + H + 4, caption)
    cell += 1


for name, *arguments in shows:
    img = pixmora.Dispatch("Pixmora.Image")
    paint(img)
    caption = name
    if arguments:
        img.Effect(name, *arguments)
        caption += " " + ", ".join(str(a) for a in arguments)
    elif name != "original":
        img.Effect(name)
    place(img, caption)

# Each filter: shrunk to a quarter and enlarged back, so that its blur and
# ringing show.
for m, method in enumerate(methods):
    img = pixmora.Dispatch("Pixmora.Image")
    paint(img)
    img.Resize(W / 4, H / 4, m)
    img.Resize(W, H, m)
    place(img, f"Resize {m} ({method})")

out = folder + "/effects.jpg"
sheet.SaveJpg(out, 90)
print(f"Saved {out} ({sheet.Width} x {sheet.Height}, {cell} pictures)")
