"""Thumbnails of every JPEG in a folder, with the command line of the script
this was converted from: unnamed arguments and /name:value switches.

    python3 examples/python/thumbnails.py FOLDER [/size:160] [/out:FOLDER]

Each thumbnail keeps its picture's shape, at most /size pixels wide and high,
and is saved as NAME_thumb.jpg into /out (default FOLDER/thumbs), with
index.txt listing what was made. A picture that cannot be read is reported
and passed by.
"""
import math
import os
import re
import sys

import pixmora

USAGE = "Usage: thumbnails.py FOLDER [/size:160] [/out:FOLDER]"


def split_arguments(arguments):
    """Unnamed arguments and switches: "/name" or "/name:value" whose name
    holds no "/" (so /tmp/pictures stays unnamed), names without regard to
    case, the last one given counting; a switch without a value is None."""
    unnamed, named = [], {}
    for arg in arguments:
        name, colon, value = arg[1:].partition(":")
        if len(arg) < 2 or arg[0] != "/" or not name or "/" in name:
            unnamed.append(arg)
        else:
            named[name.lower()] = value if colon else None
    return unnamed, named


def leading_integer(text):
    """The whole number a text starts with ("160px" is 160), or None."""
    match = re.match(r"\s*([+-]?\d+)", text or "")
    return int(match.group(1)) if match else None


def js_round(x):
    """Halves upwards, as the JavaScript example rounds."""
    return math.floor(x + 0.5)


unnamed, named = split_arguments(sys.argv[1:])
if len(unnamed) < 1 or named.get("out", "") is None:
    print(USAGE, file=sys.stderr)
    sys.exit(2)
source = os.path.abspath(unnamed[0])
size = leading_integer(named["size"]) if "size" in named else 160
target = os.path.abspath(named["out"]) if "out" in named else os.path.join(source, "thumbs")
if not os.path.isdir(source):
    print("No such folder: " + source, file=sys.stderr)
    sys.exit(1)
if size is None or not 0 < size <= 2000:
    print("The size must be 1 to 2000 pixels", file=sys.stderr)
    sys.exit(1)
if not os.path.isdir(target):
    os.mkdir(target)

made = skipped = 0
with open(os.path.join(target, "index.txt"), "w", encoding="utf-8", newline="\n") as index:
    for file_name in sorted(os.listdir(source)):
        path = os.path.join(source, file_name)
        if not os.path.isfile(path):
            continue
        base, dot, ext = file_name.rpartition(".")
        if not dot or ext.lower() not in ("jpg", "jpeg"):
            continue
        img = pixmora.Dispatch("Pixmora.Image")
        try:
            img.LoadJpg(path)
        except pixmora.Error as err:
            print(f"{file_name}: {err.description} (passed by)", file=sys.stderr)
            skipped += 1
            continue
        w, h = img.Width, img.Height
        scale = min(1, size / max(w, h))
        img.Resize(max(1, js_round(w * scale)), max(1, js_round(h * scale)))
        name = base + "_thumb.jpg"
        img.SaveJpg(os.path.join(target, name), 85)
        index.write(f"{file_name}\t{w}x{h}\t{os.path.getsize(path)} bytes\t{name}\t{img.Width}x{img.Height}\n")
        print(f"{file_name} -> {name} ({img.Width}x{img.Height})")
        made += 1
print(f"{made} thumbnail(s) in {target}" + (f", {skipped} picture(s) passed by" if skipped else ""))
