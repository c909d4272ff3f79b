#!/usr/bin/env bash
# JPEG and GIF of a 4000 × 3000 photograph: Pixmora's codecs (bench_jpeg_gif)
# side by side with libjpeg-turbo's cjpeg and djpeg at the same quality and
# with ImageMagick's GIF writer, on the same input, best of several runs.
#
#   bench/jpeg_gif_compare.sh [build-dir] [runs]
#
# Pixmora works in memory; the tools are timed from the command line, reading
# the PPM (or JPEG) and writing to /dev/null, and their start-up alone is
# reported so the two can be read side by side. All figures are processor
# time.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
runs=${2:-5}
work=${TMPDIR:-/tmp}/pixmora-jpeg-gif-bench
mkdir -p "$work"
bench="$build/bench/bench_jpeg_gif"
[ -x "$bench" ] || { echo "bench_jpeg_gif not built in $build" >&2; exit 1; }
convert=/usr/bin/convert

in="$work/in.ppm"
if [ ! -f "$in" ]; then
  corpus=${PIXMORA_CORPUS_DIR:-$root/../shared/corpus}
  photo="$corpus/jpeg-exif/DSCN0010.jpg"
  if [ -f "$photo" ]; then
    "$convert" "$photo" -resize '4000x3000!' -type TrueColor "$in"
  else
    echo "no corpus photo at $photo (set PIXMORA_CORPUS_DIR): timing a generated picture" >&2
    "$convert" -size 4000x3000 -seed 1 plasma:fractal -type TrueColor "$in"
  fi
fi
cjpeg -baseline -quality 90 "$in" > "$work/in.jpg"

# best <runs> <command...>: the least processor time (user + system) of the
# command in milliseconds. Processor time rather than wall time, so that other
# work on the machine does not colour the ratios.
best() {
  local n=$1
  shift
  python3 - "$n" "$@" <<'PY'
import resource, subprocess, sys
n, cmd = int(sys.argv[1]), sys.argv[2:]
best = None
for _ in range(n):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    ms = (after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime) * 1000
    best = ms if best is None else min(best, ms)
print(round(best))
PY
}

PIXMORA_BENCH_INPUT="$in" "$bench" --benchmark_repetitions="$runs" --benchmark_report_aggregates_only=true \
  --benchmark_format=json > "$work/pixmora.json"
ours() {  # ours <name>: the minimum over the repetitions, in milliseconds
  python3 -c "import json,sys
d=json.load(open('$work/pixmora.json'))
r=[b for b in d['benchmarks'] if b['run_name']=='$1' and b.get('aggregate_name')=='min']
r=r or [b for b in d['benchmarks'] if b['run_name']=='$1' and b.get('aggregate_name')=='mean']
print(round(r[0]['cpu_time']))"
}

startup=$(best "$runs" cjpeg -version)
cj=$(best "$runs" cjpeg -baseline -quality 90 "$in")
dj=$(best "$runs" djpeg -bmp "$work/in.jpg")
im=$(best 3 "$convert" "$in" "$work/im.gif")
pc=$(ours JpegCompress)
pd=$(ours JpegDecompress)
pg=$(ours GifWrite)

printf '%-28s %8s %8s %8s\n' "" "pixmora" "peer" "ratio"
printf '%-28s %8d %8d %8.2f\n' "JPEG save q90 (cjpeg)" "$pc" "$cj" "$(awk "BEGIN{print $pc / $cj}")"
printf '%-28s %8d %8d %8.2f\n' "JPEG load (djpeg)" "$pd" "$dj" "$(awk "BEGIN{print $pd / $dj}")"
printf '%-28s %8d %8d %8.2f\n' "GIF save (ImageMagick)" "$pg" "$im" "$(awk "BEGIN{print $pg / $im}")"
echo "(tool start-up alone: ${startup} ms; processor time in ms, best of $runs)"
