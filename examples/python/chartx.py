"""Two charts drawn by the chart component: a pie chart of a household budget
and a bar chart comparing two years, each saved as a GIF.

    python3 examples/python/chartx.py [out-folder]   -> chartx_pie.gif, chartx_bars.gif
"""
import sys

import pixmora

folder = sys.argv[1] if len(sys.argv) > 1 else "."
AUTO = 0x20000000  # the chart's own palette colour

# A pie: one slice per AddPie, coloured from the palette, the biggest pulled out.
pie = pixmora.Dispatch("Pixmora.ChartX")
pie.Image.Width = 480
pie.Image.Height = 320
pie.Title = "Household budget"
pie.LegendTextStyle = 4  # legend: the text, then the percentage
budget = pie.AddPieSerie()
budget.AddPie(1200, "Rent", AUTO)
budget.AddPie(450, "Food", AUTO)
budget.AddPie(180, "Transport", AUTO)
budget.AddPie(120, "Energy", AUTO)
budget.AddPie(250, "Leisure", AUTO)
budget.AddPie(300, "Savings", 0xA0A000)  # a colour of our own: teal (0xBBGGRR)
budget.ExplodeBiggest = 12  # Rent, pulled out by 12% of the radius
budget.RotationAngle = 30
budget.MarksStyle = 1  # marks show each slice's percentage
pie.Draw()
pie.Image.SaveGif(folder + "/chartx_pie.gif")

# Bars: two series side by side, flat, with axis titles and a cylinder style.
bars = pixmora.Dispatch("Pixmora.ChartX")
bars.Image.Width = 560
bars.Image.Height = 340
bars.Title = "Visitors per quarter\r\n(thousands)"
bars.View3d = False
bars.BackColor = 0xF8F0E8
bars.LeftTitle = "Visitors"
bars.BottomTitle = "Quarter"
quarters = ["Q1", "Q2", "Q3", "Q4"]
last, now = bars.AddBarSerie(), bars.AddBarSerie()
last.Title = "2023"
now.Title = "2024"
before, after = [42, 55, 71, 48], [47, 61, 64, 59]
for i in range(4):
    last.AddBar(before[i], quarters[i], AUTO)
    now.AddBar(after[i], quarters[i], AUTO)
last.MarksStyle = 0  # marks show the values
now.MarksStyle = 0
now.BarStyle = 6  # a gradient fill
bars.Draw()
bars.Image.SaveGif(folder + "/chartx_bars.gif")

print(f"Saved {folder}/chartx_pie.gif and {folder}/chartx_bars.gif")
