#!/usr/bin/env bash
# Resize of a 4000 × 3000 24-bit picture to 1000 × 750 with the Lanczos
# filter: Pixmora's resampler (bench_resize) side by side with ImageMagick,
# libvips and Pillow on the same input, best of several runs each.
#
#   bench/resize_compare.sh [build-dir] [runs]
#
# Needs imagemagick, libvips-tools and python3-pil (Debian's Python, whose
# PIL is the packaged one). The input is a photograph of the shared corpus
# enlarged to 4000 × 3000, written once as PPM (and in each tool's own
# mapped format, so that loading costs as little as possible); the start-up
# of the command-line tools is measured alone and left out.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
runs=${2:-5}
work=${TMPDIR:-/tmp}/pixmora-resize-bench
mkdir -p "$work"
bench="$build/bench/bench_resize"
[ -x "$bench" ] || bench="$build/bench_resize"
[ -x "$bench" ] || { echo "bench_resize not built in $build" >&2; exit 1; }
py=/usr/bin/python3

in="$work/in.ppm"
"$root/bench/bigphoto.sh" "$in"
[ -f "$work/in.mpc" ] || convert "$in" "$work/in.mpc"
[ -f "$work/in.v" ] || vips copy "$in" "$work/in.v"

PIXMORA_BENCH_INPUT="$in" PIXMORA_BENCH_OUTPUT="$work/pixmora.ppm" \
  "$bench" --benchmark_filter='ResizeLanczos/simd:1' --benchmark_min_time=2 \
  --benchmark_format=json > "$work/pixmora.json"

WORK="$work" RUNS="$runs" BENCH="$root/bench" "$py" - <<'PY'
import json, os, sys
from PIL import Image, ImageChops, ImageStat
sys.path.insert(0, os.environ["BENCH"])
from timing import best, command

work, runs = os.environ["WORK"], int(os.environ["RUNS"])


one = {"OMP_NUM_THREADS": "1", "MAGICK_THREAD_LIMIT": "1", "VIPS_CONCURRENCY": "1"}
rows = []  # name, wall, cpu, start-up wall, start-up cpu
ours = {b["name"]: b for b in json.load(open(f"{work}/pixmora.json"))["benchmarks"]}
all_cores = ours["ResizeLanczos/simd:1/threads:0/real_time"]
one_core = ours["ResizeLanczos/simd:1/threads:1/real_time"]
rows.append(("pixmora (all cores)", all_cores["real_time"], None, 0, 0))
rows.append(("pixmora (one core)", one_core["real_time"], one_core["cpu_time"], 0, 0))

def tool(name, run, base, env=None):
    w, c = best(command(*run, env=env))
    bw, bc = best(command(*base, env=env))
    rows.append((name, w, c, bw, bc))

resize = ["convert", f"{work}/in.mpc", "-filter", "Lanczos", "-resize", "1000x750!", "null:"]
# Start-up alone: open the input and keep one pixel of it.
im_start = ["convert", f"{work}/in.mpc", "-crop", "1x1+0+0", "null:"]
vips_start = ["vips", "crop", f"{work}/in.v", f"{work}/crop.v", "0", "0", "1", "1"]
tool("ImageMagick convert", resize, im_start)
tool("ImageMagick (one thread)", resize, im_start, one)
vips = ["vips", "resize", f"{work}/in.v", f"{work}/vips.v", "0.25", "--kernel", "lanczos3"]
tool("vips resize lanczos3", vips, vips_start)
tool("vips resize lanczos3 --gap 0", vips + ["--gap", "0"], vips_start)
tool("vips (one thread, --gap 0)", vips + ["--gap", "0"], vips_start, one)

src = Image.open(f"{work}/in.ppm"); src.load()
w, c = best(lambda: src.resize((1000, 750), Image.LANCZOS))
rows.append(("Pillow resize LANCZOS (in process)", w, c, 0, 0))

ours_wall, ours_cpu = rows[0][1], rows[1][2]
print("Times in ms, best of %d. 'net' leaves out a tool's start-up (the same command keeping one" % runs)
print("pixel instead of resizing); the tools still map and read the input file, which Pixmora has in")
print("memory. The CPU ratio compares with Pixmora on one core and holds on a busy machine;")
print("the wall ratio compares with Pixmora on all cores and needs an idle one.\n")
print(f"{'':36} {'wall':>8} {'cpu':>8} {'net wall':>9} {'net cpu':>8} {'wall/ours':>10} {'cpu/ours':>9}")
for name, wall, cpu, bw, bc in rows:
    nw = wall - bw
    nc = None if cpu is None else cpu - bc
    cpu_s = f"{cpu:8.1f}" if cpu is not None else " " * 8
    nc_s = f"{nc:8.1f}" if nc is not None else " " * 8
    ratio_c = f"{nc / ours_cpu:9.2f}" if nc is not None else " " * 9
    print(f"{name:36} {wall:8.1f} {cpu_s} {nw:9.1f} {nc_s} {nw / ours_wall:10.2f} {ratio_c}")

ours_img = Image.open(f"{work}/pixmora.ppm")
pil = src.resize((1000, 750), Image.LANCZOS)
diff = ImageStat.Stat(ImageChops.difference(ours_img, pil)).mean
print(f"\nmean |pixmora - Pillow| per channel: {', '.join(f'{d:.2f}' for d in diff)}")
print(f"machine load average: {os.getloadavg()[0]:.2f}")
PY
