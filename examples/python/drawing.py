"""Every drawing primitive on one picture: shapes, hatches, pen modes and
turned text.

    python3 examples/python/drawing.py [output folder]
"""
import sys

import pixmora

folder = sys.argv[1] if len(sys.argv) > 1 else "."

img = pixmora.Dispatch("Pixmora.Image")
img.BrushColor = 0xFAF5F0
img.Width = 800
img.Height = 600
img.FontName = "Tahoma"
img.FontSize = 9
img.FontColor = 0x303030


def caption(x, y, text):
    img.BrushStyle = 1  # clear: text without a box
    img.TextOut(x, y, text)


# Shapes, outlined with the pen and filled with the brush.
img.PenColor = 0x602000
img.PenWidth = 2
img.BrushStyle = 0
img.BrushColor = 0x80C0FF; img.Rectangle(20, 30, 120, 100)
img.BrushColor = 0x80FF80; img.Ellipse(140, 30, 240, 100)
img.BrushColor = 0xFF8080; img.RoundRect(260, 30, 360, 100, 30, 30)
img.BrushColor = 0x40A0F0; img.Pie(380, 30, 480, 100, 480, 30, 380, 30)
img.BrushColor = 0xC080C0; img.Chord(500, 30, 600, 100, 600, 100, 500, 30)
img.Arc(620, 30, 720, 100, 720, 65, 620, 65)
caption(20, 105, "Rectangle    Ellipse    RoundRect    Pie    Chord    Arc")

# Polygons from point lists (alternate fill leaves the star's middle empty).
img.BrushStyle = 0
img.BrushColor = 0x30D0F0
img.PenWidth = 1
img.PolyGon("70,140 100,230 20,175 120,175 40,230")
img.PolyLine("150,230 180,140 210,230 240,140 270,230")
img.PenColor = 0x0000C0
img.PolyBezier("300,230 330,120 400,260 430,140")
caption(20, 240, "PolyGon    PolyLine    PolyBezier")

# The six hatches, in the brush colour on a transparent background.
img.PenColor = 0x000000
for i in range(2, 8):
    img.BrushStyle = i
    img.BrushColor = 0x806040
    x = 470 + (i - 2) * 52
    img.Rectangle(x, 140, x + 44, 220)
caption(470, 225, "Hatches 2-7")

# Pen modes: the same thick line drawn over a striped background in each mode.
img.BrushStyle = 0
for s in range(16):
    img.BrushColor = 0xFFC040 if s % 2 else 0x4060FF
    img.FillRect(20 + s * 46, 280, 66 + s * 46, 380)
img.PenWidth = 8
img.PenColor = 0x00A000
for m in range(16):
    img.PenMode = m
    img.MoveTo(30 + m * 46, 290)
    img.LineTo(56 + m * 46, 370)
img.PenMode = 4
img.PenWidth = 1
caption(20, 385, "PenMode 0 (Black) ... 15 (NotXor) over blue and yellow stripes")

# Pen styles at width 1.
for p in range(7):
    img.PenStyle = p
    img.MoveTo(20, 420 + p * 10)
    img.LineTo(260, 420 + p * 10)
img.PenStyle = 0
caption(20, 495, "PenStyle 0-6")

# Text: a box in the brush colour, styles, and turned text about its top-left corner.
img.BrushStyle = 0
img.BrushColor = 0xFFFFFF
img.FontSize = 14
img.FontStyle = 1; img.TextOut(300, 420, "Bold")
img.FontStyle = 2; img.TextOut(370, 420, "Italic")
img.FontStyle = 4; img.TextOut(440, 420, "Underline")
img.FontStyle = 8; img.TextOut(540, 420, "Strikeout")
img.FontStyle = 0
img.BrushStyle = 1
for d in range(0, 360, 45):
    img.TextOut(640, 520, f"   {d} degrees", d)
caption(300, 460, f'Text width of "Pixmora": {img.TextWidth("Pixmora")} pixels')

path = folder + "/drawing.gif"
img.SaveGif(path)
print("drawing: " + path)
