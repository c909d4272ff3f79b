#!/usr/bin/env bash
# Big pictures, whole process: a 4000 x 3000 24-bit picture (36 MB as BMP)
# loaded, resized and saved by `pixmora run bigpicture.js` side by side with
# Pillow, libvips and ImageMagick (and cat, for what reading the file costs):
#   - BMP load;
#   - BMP -> Lanczos 1000 x 750 -> BMP;
#   - JPEG -> Lanczos 1000 x 750 -> JPEG quality 90;
#   - TIFF LZW save (from the BMP) and load.
# Every command runs under /usr/bin/time, the tools taking turns so that they
# share the machine's load alike; each row shows the median of the runs:
# wall time, user + system CPU, system CPU alone, peak resident memory and
# minor page faults. On a busy machine compare CPU and page faults: wall time
# follows the load. The start-up rows (an empty script, Python importing PIL)
# tell what every row of that tool carries before it touches the picture.
#
#   bench/bigpicture_compare.sh [build-dir] [runs]
#
# Needs imagemagick, libvips-tools, python3-pil and time.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
runs=${2:-7}
work=${TMPDIR:-/tmp}/pixmora-bigpicture-bench
mkdir -p "$work"
[ -x "$build/pixmora" ] || { echo "$build/pixmora not built" >&2; exit 1; }
py=/usr/bin/python3

if [ ! -f "$work/in.bmp" ]; then
  "$root/bench/bigphoto.sh" "$work/in.ppm"
  # Plain 24-bit BMP (version 3 header, bottom-up rows), JPEG quality 90 and
  # a striped LZW TIFF that every reader here takes.
  convert "$work/in.ppm" -type TrueColor BMP3:"$work/in.bmp"
  convert "$work/in.ppm" -quality 90 "$work/in.jpg"
  convert "$work/in.ppm" -compress LZW -define tiff:rows-per-strip=16 "$work/in.tif"
fi

export PIXMORA_REGISTRY="$work/registry"
"$build/pixmora" register >/dev/null

WORK="$work" RUNS="$runs" BUILD="$build" ROOT="$root" "$py" - <<'PY'
import os, statistics, subprocess, tempfile

work, runs, build, root = os.environ["WORK"], int(os.environ["RUNS"]), os.environ["BUILD"], os.environ["ROOT"]
w = lambda name: os.path.join(work, name)
script = os.path.join(root, "bench", "bigpicture.js")

def pixmora(*args):
    return [os.path.join(build, "pixmora"), "run", script, *args]

def pillow(code):
    return ["/usr/bin/python3", "-c", "from PIL import Image\n" + code]

one = {"OMP_NUM_THREADS": "1", "MAGICK_THREAD_LIMIT": "1", "VIPS_CONCURRENCY": "1"}
L = "Image.LANCZOS"
groups = [
    ("Start-up", [
        ("pixmora run (empty script)", pixmora("none")),
        ("python3 + import PIL", pillow("pass")),
    ]),
    ("BMP load (4000 x 3000, 36 MB)", [
        ("pixmora LoadBitmap", pixmora("bmp-load", w("in.bmp"))),
        ("Pillow open + load", pillow(f"Image.open({w('in.bmp')!r}).load()")),
        ("vips avg", ["vips", "avg", w("in.bmp")]),
        ("ImageMagick convert bmp null:", ["convert", w("in.bmp"), "null:"]),
        ("cat > /dev/null", ["cat", w("in.bmp")]),
    ]),
    ("BMP -> Lanczos 1000 x 750 -> BMP", [
        ("pixmora Load/Resize(1000,750,5)/Save", pixmora("bmp-resize", w("in.bmp"), w("ours.bmp"))),
        ("Pillow LANCZOS", pillow(f"Image.open({w('in.bmp')!r}).resize((1000, 750), {L}).save({w('pil.bmp')!r})")),
        ("vips resize lanczos3", ["vips", "resize", w("in.bmp"), w("vips.bmp"), "0.25", "--kernel", "lanczos3"]),
        ("ImageMagick -filter Lanczos", ["convert", w("in.bmp"), "-filter", "Lanczos", "-resize", "1000x750!",
                                          "BMP3:" + w("im.bmp")]),
    ]),
    ("JPEG -> Lanczos 1000 x 750 -> JPEG q90", [
        ("pixmora LoadJpg/Resize/SaveJpg", pixmora("jpg-resize", w("in.jpg"), w("ours.jpg"))),
        ("Pillow LANCZOS", pillow(f"Image.open({w('in.jpg')!r}).resize((1000, 750), {L})"
                                  f".save({w('pil.jpg')!r}, quality=90)")),
        ("vips resize lanczos3", ["vips", "resize", w("in.jpg"), w("vips.jpg") + "[Q=90]", "0.25",
                                  "--kernel", "lanczos3"]),
        ("ImageMagick -filter Lanczos", ["convert", w("in.jpg"), "-filter", "Lanczos", "-resize", "1000x750!",
                                          "-quality", "90", w("im.jpg")]),
    ]),
    ("TIFF LZW save (from the BMP)", [
        ("pixmora LoadBitmap/SaveTiff", pixmora("tiff-save", w("in.bmp"), w("ours.tif"))),
        ("Pillow tiff_lzw", pillow(f"Image.open({w('in.bmp')!r}).save({w('pil.tif')!r}, compression='tiff_lzw')")),
        ("vips copy [compression=lzw]", ["vips", "copy", w("in.bmp"), w("vips.tif") + "[compression=lzw]"]),
        ("ImageMagick -compress LZW", ["convert", w("in.bmp"), "-compress", "LZW", w("im.tif")]),
    ]),
    ("TIFF LZW load", [
        ("pixmora LoadTiff", pixmora("tiff-load", w("in.tif"))),
        ("Pillow open + load", pillow(f"Image.open({w('in.tif')!r}).load()")),
        ("vips avg", ["vips", "avg", w("in.tif")]),
        ("ImageMagick convert tif null:", ["convert", w("in.tif"), "null:"]),
    ]),
]

def measure(cmd):
    """wall s, user+sys s, sys s, max RSS MB, minor faults of one whole process."""
    with tempfile.NamedTemporaryFile("r", dir=work, suffix=".time") as out:
        subprocess.run(["/usr/bin/time", "-o", out.name, "-f", "%e %U %S %M %R", *cmd], check=True,
                       stdout=subprocess.DEVNULL, env=dict(os.environ, **one) if cmd[0] != "cat" else None)
        e, u, s, m, r = out.read().split()[-5:]
    return float(e), float(u) + float(s), float(s), int(m) / 1024, int(r)

samples = {(title, name): [] for title, rows in groups for name, _ in rows}
for _ in range(runs):
    for title, rows in groups:  # each tool in turn, so all see the same load
        for name, cmd in rows:
            samples[title, name].append(measure(cmd))

print(f"Whole process, median of {runs} runs; one thread for ImageMagick and libvips, all cores for Pixmora.")
print(f"machine load average: {os.getloadavg()[0]:.2f} (busy: read CPU and faults, not wall)\n")
for title, rows in groups:
    print(title)
    print(f"  {'':40} {'wall ms':>8} {'cpu ms':>8} {'sys ms':>8} {'RSS MB':>8} {'minflt':>8}")
    for name, _ in rows:
        cols = list(zip(*samples[title, name]))
        e, c, s, m, r = (statistics.median(col) for col in cols)
        print(f"  {name:40} {e * 1e3:8.0f} {c * 1e3:8.0f} {s * 1e3:8.0f} {m:8.1f} {r:8.0f}")
    print()

try:
    from PIL import Image, ImageChops, ImageStat
    ours, pil = Image.open(w("ours.bmp")).convert("RGB"), Image.open(w("pil.bmp")).convert("RGB")
    diff = ImageStat.Stat(ImageChops.difference(ours, pil)).mean
    print(f"mean |pixmora - Pillow| per channel of the BMP resize: {', '.join(f'{d:.2f}' for d in diff)}")
except Exception as error:  # the comparison is a check of the job, not part of the timing
    print(f"no pixel comparison: {error}")
PY
