"""A line chart with the Chart object: two data lines over a year, with axes,
labels, a dotted grid, a title and a legend. The chart draws into its own
Image with the Image's pen, brush and font, so styling is done on the Image
between the chart's calls.

    python3 examples/python/chart.py [output folder]
"""
import sys

import pixmora

folder = sys.argv[1] if len(sys.argv) > 1 else "."

chart = pixmora.Dispatch("Pixmora.Chart")
img = chart.Image  # a new Image is 0 x 0: size it first

# Background, then a lighter plot area inside the margins.
img.BrushColor = 0xF7F2EE
img.Width = 640
img.Height = 400
left, right, top, bottom = 60, 30, 50, 60
chart.SetMargins(left, right, top, bottom)  # note the order: left, right, top, bottom
img.PenColor = 0xD0C8C0
img.BrushColor = 0xFFFFFF
img.Rectangle(left, top, img.Width - right, img.Height - bottom)

# Title, in the Image's own text call.
img.FontName = "Tahoma"
img.FontSize = 14
img.FontStyle = 1
img.FontColor = 0x402010
img.BrushStyle = 1  # clear: no box behind the text
title = "Average temperature, \u00B0C"
img.TextOut((img.Width - img.TextWidth(title)) / 2, 14, title)

# Axes: the value range first, then the labels. Labels with blanks are quoted.
chart.SetMinMax(1, 12, -10, 30)
img.FontSize = 9
img.FontStyle = 0
img.FontColor = 0x505050
img.PenColor = 0x908880
chart.xLabels("Jan;Feb;Mar;Apr;May;Jun;Jul;Aug;Sep;Oct;Nov;Dec")
chart.yLabels("-10;0;10;20;30")


# Data lines: x;y pairs. The pen colour and width style each line; DotSize
# is the diameter of the dot on each point.
def line(color, points):
    img.PenColor = color
    img.PenWidth = 2
    chart.DrawPoints(points)
    img.PenWidth = 1


chart.DotSize = 7
line(0x3050D0, "1;-1.5 2;-0.3 3;3.6 4;9.4 5;14.6 6;17.7 7;19.6 8;19.2 9;14.8 10;9.3 11;3.9 12;0.1")
chart.DotSize = 5
line(0xB07020, "1;7.5 2;8.6 3;10.8 4;13.4 5;17.1 6;21.2 7;24.1 8;24.4 9;21.6 10;17.4 11;12.6 12;9.1")


# Legend, below the month labels.
def legend(x, color, text):
    y = img.Height - 24
    img.PenColor = color
    img.PenWidth = 3
    img.MoveTo(x, y + 7)
    img.LineTo(x + 24, y + 7)
    img.PenWidth = 1
    img.TextOut(x + 32, y, text)


img.FontColor = 0x303030
legend(left + 20, 0x3050D0, "Warsaw")
legend(left + 140, 0xB07020, "Rome")

path = folder + "/chart.gif"
img.SaveGif(path)
print("chart: " + path)
