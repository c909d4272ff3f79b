#!/usr/bin/env bash
# The 4000 x 3000 24-bit picture the big-picture benches time, made once:
#   bench/bigphoto.sh OUT.ppm
# From the corpus camera photo (PIXMORA_CORPUS_DIR, else ../shared/corpus
# beside the checkout), or a generated picture when the corpus is missing.
# Needs imagemagick.
set -euo pipefail
out=$1
[ -f "$out" ] && exit 0
root=$(cd "$(dirname "$0")/.." && pwd)
corpus=${PIXMORA_CORPUS_DIR:-$root/../shared/corpus}
photo="$corpus/jpeg-exif/DSCN0010.jpg"
if [ -f "$photo" ]; then
  convert "$photo" -resize '4000x3000!' -type TrueColor "$out"
else
  echo "no corpus photo at $photo (set PIXMORA_CORPUS_DIR): timing a generated picture" >&2
  convert -size 4000x3000 -seed 1 plasma:fractal -type TrueColor "$out"
fi
