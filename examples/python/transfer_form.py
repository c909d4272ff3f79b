"""A Polish bank transfer form: the blank form drawn with the Image object
(fields, cells and their small printed labels), handed to the GDI object,
filled in with FillDruczek (the amount is written out in words) and saved.

    python3 examples/python/transfer_form.py [output folder]
"""
import sys

import pixmora

folder = sys.argv[1] if len(sys.argv) > 1 else "."

RED = 0x3030B8  # colours are 0xBBGGRR
BAND = 0xE4E6FB  # the form's pink paper
WHITE = 0xFFFFFF

form = pixmora.Dispatch("Pixmora.Image")
form.BrushColor = BAND
form.Width = 790
form.Height = 296


def field(x1, y1, x2, y2):
    """A white field with a red frame, its right and bottom edges included."""
    form.BrushStyle = 0
    form.BrushColor = WHITE
    form.PenColor = RED
    form.PenStyle = 0
    form.Rectangle(x1, y1, x2 + 1, y2 + 1)


def label(x, y, text):
    """The small print above a field."""
    form.BrushStyle = 1
    form.FontName = "Small Fonts"
    form.FontSize = 6
    form.FontColor = RED
    form.FontStyle = 0
    form.TextOut(x, y, text)


# The main part: the texts FillDruczek writes start at x 236; each field sits
# one to two pixels above its text's row.
MAIN_LEFT, MAIN_RIGHT = 232, 757
rows = [
    (11, "nazwa odbiorcy"), (43, "nazwa odbiorcy cd."), (139, "kwota s\u0142ownie"),
    (169, "nazwa zleceniodawcy"), (201, "nazwa zleceniodawcy cd."),
    (232, "tytu\u0142em"), (264, "tytu\u0142em cd."),
]
for y, text in rows:
    field(MAIN_LEFT, y + 2, MAIN_RIGHT, y + 25)
    label(MAIN_LEFT + 2, y - 7, text)
# Cells of 19 pixels: 26 for the account number, 3 for the currency and 12
# for the amount.
cell_rows = [(78, 236, 26, "nr rachunku odbiorcy"), (108, 446, 3, "waluta"), (108, 525, 12, "kwota")]
for y, x, cells, text in cell_rows:
    field(x, y + 2, x + 19 * cells, y + 25)
    label(x + 2, y - 7, text)

# The receipt strip at the left: texts from x 7 (the account number from 17).
RC_LEFT, RC_RIGHT = 4, 190
field(RC_LEFT, 14, RC_RIGHT, 33)
field(RC_LEFT, 46, RC_RIGHT, 65)
label(RC_LEFT + 2, 5, "nr rachunku odbiorcy")
label(RC_LEFT + 2, 37, "nr rachunku odbiorcy cd.")
label(RC_LEFT + 2, 68, "odbiorca")
field(RC_LEFT, 77, RC_RIGHT, 135)
field(RC_LEFT, 137, RC_RIGHT, 202)
label(RC_LEFT + 3, 138, "kwota")
field(RC_LEFT, 204, RC_RIGHT, 258)
field(RC_LEFT, 260, RC_RIGHT, 290)

# Turned titles at the right edge and along the perforation.
form.BrushStyle = 1
form.FontName = "Tahoma"
form.FontSize = 8
form.FontStyle = 1
form.FontColor = RED
form.TextOut(766, 282, "POLECENIE PRZELEWU / WP\u0141ATA GOT\u00D3WKOWA", 90)
form.FontStyle = 0
form.TextOut(205, 282, "potwierdzenie dla zleceniodawcy", 90)

# The blank form becomes the GDI object's image; the cell walls and the
# perforation are drawn with its pen.
gdi = pixmora.Dispatch("Pixmora.GDI")
gdi.CreateFromImage(form)
gdi.PenColor = RED
for y, x, cells, _ in cell_rows:
    for k in range(1, cells):
        gdi.DrawLine(x + 19 * k, y + 14, x + 19 * k, y + 25)
gdi.PenAlpha = 96
for y in range(2, 294, 8):
    gdi.DrawLine(222, y, 222, y + 3)
gdi.SaveToFile(folder + "/transfer_form_blank.png", "image/png")

gdi.FillDruczek(
    "Sp\u00F3\u0142dzielnia Mieszkaniowa \u201EZacisze\u201D, ul. \u017B\u00F3\u0142kiewskiego 12/4, 00-950 Warszawa",
    "61 1090 1014 0000 0712 1981 2874",
    1234.56,
    "Jan Kowalski, ul. Wi\u015Bniowa 7 m. 3, 30-001 Krak\u00F3w",
    "Op\u0142ata eksploatacyjna za grudzie\u0144, lokal nr 12")
gdi.SaveToFile(folder + "/transfer_form.png", "image/png")
print(f"transfer_form.png: {gdi.Width} x {gdi.Height}")
