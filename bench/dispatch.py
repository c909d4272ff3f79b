"""Property gets per second from Python, the same loop as bench/dispatch.js
runs in a script:

    PYTHONPATH=build/python python3 bench/dispatch.py [count]
    build/pixmora run bench/dispatch.js [count]

Also times a method call and an indexed property read, for scale."""
import sys
import time

import pixmora

n = int(sys.argv[1]) if len(sys.argv) > 1 else 2000000
img = pixmora.Dispatch("Pixmora.Image")
img.Width = 10
img.Height = 10


def timed(label, loop):
    start = time.perf_counter()
    total = loop()
    seconds = time.perf_counter() - start
    print(f"python {label}: {n} in {seconds:.3f} s = {round(n / seconds)} per second"
          + ("" if total == 10 * n else " (wrong sum)"))


def gets():
    total = 0
    for _ in range(n):
        total += img.Width
    return total


def calls():
    total = 0
    move = img.MoveTo
    for _ in range(n):
        move(1, 1)
        total += 10
    return total


def indexed():
    total = 0
    for _ in range(n):
        total += img.Pixel(1, 1) - 0xFFFFFF + 10
    return total


timed("property gets", gets)
timed("method calls (bound once)", calls)
timed("indexed property gets", indexed)
