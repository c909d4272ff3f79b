#!/usr/bin/env bash
# The GDI object against its peers on a 4000 x 3000 JPEG (a photograph of the
# shared corpus enlarged, made here and kept in the work folder):
#   - a 160-pixel thumbnail, whole process, JPEG in and out: `pixmora run
#     gdi_thumbnail.js` beside vipsthumbnail and ImageMagick convert -thumbnail;
#   - Resize to 1000 x 750 bicubic (bench_gdi) beside ImageMagick -resize
#     with the Catmull-Rom filter (its start-up left out) and Pillow's BICUBIC
#     in process;
#   - the adjustments in bytes per second of CPU time (bench_gdi).
# Best of several runs each; ratios are peer / ours (above 1: we are faster).
#
#   bench/gdi_compare.sh [build-dir] [runs]
#
# Needs imagemagick, libvips-tools and python3-pil.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
runs=${2:-5}
work=${TMPDIR:-/tmp}/pixmora-gdi-bench
mkdir -p "$work"
for f in "$build/bench/bench_gdi" "$build/pixmora"; do
  [ -x "$f" ] || { echo "$f not built" >&2; exit 1; }
done
py=/usr/bin/python3

in="$work/in.jpg"
if [ ! -f "$in" ]; then
  corpus=${PIXMORA_CORPUS_DIR:-$root/../shared/corpus}
  photo="$corpus/jpeg-exif/DSCN0010.jpg"
  if [ -f "$photo" ]; then
    convert "$photo" -resize '4000x3000!' -quality 90 "$in"
  else
    convert -size 4000x3000 -seed 1 plasma:fractal -quality 90 "$in"
  fi
fi
[ -f "$work/in.mpc" ] || convert "$in" "$work/in.mpc"

export PIXMORA_REGISTRY="$work/registry"
"$build/pixmora" register >/dev/null

PIXMORA_BENCH_INPUT="$in" "$build/bench/bench_gdi" --benchmark_min_time=1 \
  --benchmark_format=json > "$work/gdi.json"

WORK="$work" RUNS="$runs" BUILD="$build" ROOT="$root" BENCH="$root/bench" "$py" - <<'PY'
import json, os, sys
from PIL import Image
sys.path.insert(0, os.environ["BENCH"])
from timing import best, command

work, runs, build, root = os.environ["WORK"], int(os.environ["RUNS"]), os.environ["BUILD"], os.environ["ROOT"]


def table(title, rows):
    print(title)
    ours_w, ours_c = rows[0][1], rows[0][2]
    print(f"{'':40} {'wall':>8} {'cpu':>8} {'wall/ours':>10} {'cpu/ours':>9}")
    for name, w, c in rows:
        print(f"{name:40} {w:8.1f} {c:8.1f} {w / ours_w:10.2f} {c / ours_c:9.2f}")
    print()

src = f"{work}/in.jpg"
w, c = best(command(f"{build}/pixmora", "run", f"{root}/bench/gdi_thumbnail.js", src, f"{work}/ours.jpg"))
rows = [("pixmora run gdi_thumbnail.js", w, c)]
w, c = best(command("vipsthumbnail", src, "-s", "160", "-o", f"{work}/vips.jpg[Q=85]"))
rows.append(("vipsthumbnail -s 160", w, c))
w, c = best(command("convert", src, "-thumbnail", "160x120", "-quality", "85", f"{work}/magick.jpg"))
rows.append(("convert -thumbnail 160x120", w, c))
table("Thumbnail of a 4000 x 3000 JPEG to 160 px, whole process, ms:", rows)

ours = {b["name"]: b for b in json.load(open(f"{work}/gdi.json"))["benchmarks"]}
r = ours["ResizeBicubic/process_time/real_time"]
rows = [("pixmora Resize bicubic", r["real_time"], r["cpu_time"])]
resize = ["convert", f"{work}/in.mpc", "-filter", "Catrom", "-resize", "1000x750!", "null:"]
start = ["convert", f"{work}/in.mpc", "-crop", "1x1+0+0", "null:"]
w, c = best(command(*resize)); bw, bc = best(command(*start))
rows.append(("ImageMagick -resize Catrom (net)", w - bw, c - bc))
img = Image.open(src); img.load()
w, c = best(lambda: img.resize((1000, 750), Image.BICUBIC))
rows.append(("Pillow resize BICUBIC (in process)", w, c))
table("Resize 4000 x 3000 to 1000 x 750 bicubic, ms:", rows)

print("Adjustments on the locked 4000 x 3000 buffer, GB/s per core (CPU time):")
for name, b in ours.items():
    if "bytes_per_second" in b:
        print(f"  {name.split('/')[0]:12} {b['bytes_per_second'] / 1e9:6.2f}")
print(f"\nmachine load average: {os.getloadavg()[0]:.2f}")
PY
