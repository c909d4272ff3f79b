#!/usr/bin/env python3
"""Writes the small seed files of the imaging fuzz targets (PNG, icons) and
the JPEG forms our own encoder does not make (progressive, arithmetic, restart
intervals, subsampled), from pictures drawn here. Run from this folder; cjpeg
(libjpeg-turbo's tools) makes the JPEG forms."""
import os
import struct
import subprocess
import zlib


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(width, height, depth, colour, rows, extra=b"", interlace=0):
    head = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace)
    raw = b"".join(b"\x00" + r for r in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + extra + chunk(b"IDAT", zlib.compress(raw))
            + chunk(b"IEND", b""))


def packed(values, depth):
    out, acc, bits = bytearray(), 0, 0
    for v in values:
        acc = (acc << depth) | v
        bits += depth
        if bits == 8:
            out.append(acc)
            acc, bits = 0, 0
    if bits:
        out.append(acc << (8 - bits))
    return bytes(out)


def pngs():
    w, h = 7, 5
    out = {}
    for depth in (1, 2, 4, 8):
        rows = [packed([(x + y) % (1 << depth) for x in range(w)], depth) for y in range(h)]
        out[f"gray{depth}.png"] = png(w, h, depth, 0, rows)
    out["gray16.png"] = png(w, h, 16, 0, [b"".join(struct.pack(">H", x * 9000 + y) for x in range(w)) for y in range(h)])
    out["rgb8.png"] = png(w, h, 8, 2, [bytes(sum(([x * 30, y * 50, 90] for x in range(w)), [])) for y in range(h)])
    out["rgb16.png"] = png(w, h, 16, 2, [b"".join(struct.pack(">HHH", x * 9000, y * 9000, 4000) for x in range(w))
                                          for y in range(h)])
    palette = chunk(b"PLTE", bytes(sum(([i * 60, 255 - i * 60, 40] for i in range(4)), [])))
    trns = chunk(b"tRNS", bytes([0, 128]))
    out["palette2.png"] = png(w, h, 2, 3, [packed([(x * y) % 4 for x in range(w)], 2) for y in range(h)],
                              palette + trns)
    out["graya8.png"] = png(w, h, 8, 4, [bytes(sum(([x * 30, y * 60] for x in range(w)), [])) for y in range(h)])
    out["rgba8.png"] = png(w, h, 8, 6, [bytes(sum(([x * 30, y * 50, 90, 200] for x in range(w)), [])) for y in range(h)])
    # Interlaced: seven passes of a small picture, rows written pass by pass.
    iw, ih = 9, 9
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
    raw = b""
    for x0, y0, dx, dy in passes:
        xs = list(range(x0, iw, dx))
        for y in range(y0, ih, dy):
            if xs:
                raw += b"\x00" + bytes(sum(([x * 25, y * 25, 7] for x in xs), []))
    head = struct.pack(">IIBBBBB", iw, ih, 8, 2, 0, 0, 1)
    out["interlaced.png"] = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"IDAT", zlib.compress(raw))
                             + chunk(b"IEND", b""))
    return out


def dib(width, height, bpp, palette, rows, mask_rows):
    """A bitmap entry of an icon: the header counts the colour and mask rows together."""
    head = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, bpp, 0, 0, 0, 0, len(palette), 0)
    pal = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    return head + pal + b"".join(rows) + b"".join(mask_rows)


def pad4(b):
    return b + b"\x00" * (-len(b) % 4)


def icon(entries):
    head = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    directory, data = b"", b""
    for w, h, colours, bpp, body in entries:
        directory += struct.pack("<BBBBHHII", w % 256, h % 256, colours, 0, 1, bpp, len(body), offset + len(data))
        data += body
    return head + directory + data


def icons():
    w = h = 8
    mask = [pad4(bytes([0x0F])) for _ in range(h)]
    one = dib(w, h, 1, [(0, 0, 0), (255, 255, 255)], [pad4(bytes([0xAA >> (y % 2)])) for y in range(h)], mask)
    four = dib(w, h, 4, [(i * 16, 255 - i * 16, 0) for i in range(16)],
               [pad4(packed([(x + y) % 16 for x in range(w)], 4)) for y in range(h)], mask)
    eight = dib(w, h, 8, [(i, i, 255 - i) for i in range(256)], [pad4(bytes((x * 30 + y) % 256 for x in range(w)))
                                                                for y in range(h)], mask)
    rgb = dib(w, h, 24, [], [pad4(bytes(sum(([x * 30, y * 30, 128] for x in range(w)), []))) for y in range(h)], mask)
    rgba = dib(w, h, 32, [], [bytes(sum(([x * 30, y * 30, 128, (x * 37) % 256] for x in range(w)), []))
                              for y in range(h)], mask)
    small_png = pngs()["rgba8.png"]
    return {
        "bitmaps.ico": icon([(8, 8, 2, 1, one), (8, 8, 16, 4, four), (8, 8, 0, 8, eight)]),
        "truecolour.ico": icon([(8, 8, 0, 24, rgb), (8, 8, 0, 32, rgba)]),
        "png.ico": icon([(8, 8, 0, 32, rgba), (7, 5, 0, 32, small_png)]),
    }


def jpegs(folder):
    # A small picture of our own: gradients and a sharp edge.
    w, h = 24, 16
    ppm = b"P6\n%d %d\n255\n" % (w, h) + bytes(
        sum(([x * 10, y * 15, 255 if x > 12 else 0] for y in range(h) for x in range(w)), []))
    forms = {
        "progressive.jpg": ["-progressive"],
        "arithmetic.jpg": ["-arithmetic"],
        "restart.jpg": ["-restart", "1B", "-sample", "2x2"],
        "gray-progressive.jpg": ["-grayscale", "-progressive"],
        "optimized-444.jpg": ["-optimize", "-sample", "1x1", "-quality", "40"],
    }
    for name, args in forms.items():
        data = subprocess.run(["cjpeg"] + args, input=ppm, capture_output=True, check=True).stdout
        write(os.path.join(folder, name), data)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    for name, data in pngs().items():
        write(os.path.join("imaging_png", name), data)
    for name, data in icons().items():
        write(os.path.join("imaging_ico", name), data)
    jpegs("jpeg")
