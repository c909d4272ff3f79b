"""Barcodes: EAN-13 and GS1-128 symbols at several angles on one picture.

    python3 examples/python/barcodes.py [output folder]
"""
import sys

import pixmora

folder = sys.argv[1] if len(sys.argv) > 1 else "."

img = pixmora.Dispatch("Pixmora.Image")
img.BrushColor = 0xFFFFFF  # new area takes the brush: a white page
img.Width = 760
img.Height = 520

img.FontName = "Tahoma"
img.FontSize = 10
img.FontColor = 0x000000

# Level symbols with their captions.
img.TextOut(20, 10, "EAN-13 5901234123457, module width 2")
img.DrawEAN13("5901234123457", 80, 2, 0, 30, 20)
img.TextOut(20, 130, 'EAN-13 of "123": led by 2 and padded with zeros')
img.DrawEAN13("123", 60, 1, 0, 150, 20)
img.TextOut(20, 230, 'GS1-128 "0112345678901231" in dark blue')
img.PenColor = 0x800000  # bars take the pen colour
img.DrawEAN128("0112345678901231", 70, 2, 0, 250, 20)
img.PenColor = 0x000000

# Turned symbols: the angle turns counter-clockwise about the top-left corner.
img.TextOut(500, 10, "90, 30 and -20 degrees")
img.DrawEAN13("4006381333931", 60, 1, 90, 140, 500)
img.DrawEAN128("10ABC123", 50, 1, 30, 300, 580)
img.DrawEAN13("9780201379624", 50, 1, -20, 360, 380)

path = folder + "/barcodes.gif"
img.SaveGif(path)
print("barcodes: " + path)
