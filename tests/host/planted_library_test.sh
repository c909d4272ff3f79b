#!/bin/sh
# planted_library_test.sh HOST LIBRARY PLANTED SCRATCH
# The command and the server library take the libraries they need from their
# own folder and the system, never from the folder a script is started in: a
# library planted there under every name they need must not load.
set -eu
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
host=$(absolute "$1") lib=$(absolute "$2") planted=$(absolute "$3") scratch=$4
fail() { echo "planted library test: $*" >&2; exit 1; }

rm -rf "$scratch"
mkdir -p "$scratch/work"
export PIXMORA_REGISTRY="$scratch/registry"

names=$(readelf -d "$host" "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\].*/\1/p' | sort -u)
[ -n "$names" ] || fail "readelf found no needed libraries in $host and $lib"
for name in $names; do cp "$planted" "$scratch/work/$name"; done

cat >"$scratch/work/first.js" <<'JS'
var img = new ActiveXObject("Pixmora.Image");
WScript.Echo("width " + img.Width);
JS

cd "$scratch/work"
"$host" register "$lib" >"$scratch/register.out" 2>&1 || fail "register failed: $(cat "$scratch/register.out")"
out=$("$host" run first.js 2>&1) || fail "the script failed: $out"
[ "$out" = "width 0" ] || fail "the script said: $out"
echo "no planted library was loaded ($(echo $names | wc -w) names planted)"
