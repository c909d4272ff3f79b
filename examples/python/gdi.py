"""The GDI object: a picture of an Image taken into the imaging library, saved
as PNG by its MIME type, read back from the file and drawn, smaller, into a
frame of another Image.

    python3 examples/python/gdi.py [output folder]
"""
import sys

import pixmora

folder = sys.argv[1] if len(sys.argv) > 1 else "."

img = pixmora.Dispatch("Pixmora.Image")
img.Width = 240
img.Height = 160
img.BrushColor = 0xFFF4E8
img.FillRect(0, 0, img.Width, img.Height)
img.PenColor = 0x703000
img.PenWidth = 2
img.BrushColor = 0x30A0F0
img.Ellipse(20, 20, 140, 140)
img.BrushColor = 0x60C060
img.Rectangle(110, 50, 220, 140)

gdi = pixmora.Dispatch("Pixmora.GDI")
gdi.CreateFromImage(img)
gdi.SaveToFile(folder + "/gdi.png", "image/png")

back = pixmora.Dispatch("Pixmora.GDI")
back.CreateFromFile(folder + "/gdi.png")
frame = pixmora.Dispatch("Pixmora.Image")
frame.Width = 280
frame.Height = 200
frame.BrushColor = 0x404040
frame.FillRect(0, 0, frame.Width, frame.Height)
back.Draw(frame, 20, 20, 240, 160)
back.Draw(frame, 200, 130, 60, 40)
frame.SaveGif(folder + "/gdi_frame.gif")
print(f"Saved {folder}/gdi.png ({back.Width} x {back.Height}) and gdi_frame.gif")
