#!/bin/sh
# install_test.sh BUILD SCRATCH PYTHON CMAKE
set -eu
build=$1 scratch=$2 python=$3 cmake=$4
fail() { echo "install test: $*" >&2; exit 1; }

rm -rf "$scratch"
mkdir -p "$scratch"
prefix=$scratch/prefix
"$cmake" --install "$build" --prefix "$prefix" >/dev/null

site=$prefix/lib/python$("$python" -c 'import sys; print("%d.%d" % sys.version_info[:2])')/site-packages
for f in bin/pixmora lib/libpixmora.so lib/libpixmora-rt.so include/pixmora/Pixmora.h \
         include/pixmora/platform/ole/CApi.h lib/pkgconfig/pixmora.pc lib/cmake/Pixmora/PixmoraConfig.cmake \
         lib/cmake/Pixmora/PixmoraConfigVersion.cmake share/man/man1/pixmora.1 \
         share/doc/pixmora/examples/first.js share/doc/pixmora/examples/c/thumbnail.c \
         share/doc/pixmora/examples/cpp/thumbnail.cpp share/doc/pixmora/examples/python/first.py; do
    [ -f "$prefix/$f" ] || fail "$f was not installed"
done
[ -f "$site/pixmora/__init__.py" ] || fail "the Python module is not in $site"

# Every public header stands alone; the C one also as C.
for h in "$prefix"/include/pixmora/Pixmora.h "$prefix"/include/pixmora/platform/ole/*.h; do
    echo "#include \"$h\"" | c++ -std=c++20 -fsyntax-only -I"$prefix/include/pixmora" -x c++ - ||
        fail "$h does not compile alone"
done
echo '#include <platform/ole/CApi.h>' | cc -std=c11 -Wall -Werror -fsyntax-only -I"$prefix/include/pixmora" -x c - ||
    fail "CApi.h does not compile as C"

# The examples, built from their installed copies with pkg-config.
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
[ "$(pkg-config --variable=server pixmora)" -ef "$prefix/lib/libpixmora.so" ] || fail "pkg-config names no server library"
examples=$prefix/share/doc/pixmora/examples
cc -std=c11 -Wall -Werror "$examples/c/thumbnail.c" $(pkg-config --cflags --libs pixmora) \
    -Wl,-rpath,"$prefix/lib" -o "$scratch/thumbnail-c"
c++ -std=c++20 -Wall -Werror "$examples/cpp/thumbnail.cpp" $(pkg-config --cflags --libs pixmora) \
    -Wl,-rpath,"$prefix/lib" -o "$scratch/thumbnail-cpp"
# And the C one once more through the CMake package.
client=$scratch/cmake-client-source
mkdir -p "$client"
cat >"$client/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(PixmoraClient LANGUAGES C)
find_package(Pixmora 1.0 REQUIRED)
add_executable(thumbnail ${EXAMPLE})
target_link_libraries(thumbnail PRIVATE Pixmora::runtime)
CMAKE
"$cmake" -S "$client" -B "$scratch/cmake-client" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    -DEXAMPLE="$examples/c/thumbnail.c" -DCMAKE_BUILD_RPATH="$prefix/lib" >/dev/null
"$cmake" --build "$scratch/cmake-client" >/dev/null

# The installed command registers its own library when given none.
export PIXMORA_REGISTRY=$scratch/registry
unset PIXMORA_SYSTEM_REGISTRY || true
"$prefix/bin/pixmora" register >/dev/null
grep -q "libpixmora.so" "$scratch/registry" || fail "nothing registered"
grep "val	" "$scratch/registry" | grep -q "$prefix/lib/libpixmora.so" ||
    fail "the registry does not name the installed library"

# Pictures to shrink, made through the installed Python module.
PYTHONPATH=$site "$python" - "$scratch" "$site" <<'PY'
import sys, pixmora
scratch, site = sys.argv[1], sys.argv[2]
assert pixmora.__file__.startswith(site), pixmora.__file__
for name, w, h in (("wide", 640, 480), ("tall-żółw", 300, 600)):
    img = pixmora.Dispatch("Pixmora.Image")
    img.Width, img.Height = w, h
    img.BrushColor = 0x3080C0
    img.Ellipse(10, 10, w - 10, h - 10)
    img.SaveJpg(f"{scratch}/{name}.jpg", 90)
PY

check() {  # check PROGRAM INPUT SIZE EXPECTED-SIZE
    out=$scratch/$(basename "$1")-$2-thumb.jpg
    line=$("$1" "$scratch/$2.jpg" "$out" "$3") || fail "$1 failed on $2"
    case "$line" in *"-> $out $4") ;; *) fail "$1 printed: $line (expected $4)";; esac
    if command -v identify >/dev/null; then
        [ "$(identify -format '%wx%h' "$out")" = "$4" ] || fail "$out is not $4"
    fi
}
check "$scratch/thumbnail-c" wide 160 160x120
check "$scratch/thumbnail-c" tall-żółw 160 80x160
check "$scratch/thumbnail-cpp" wide 200 200x150
check "$scratch/thumbnail-cpp" tall-żółw 120 60x120
check "$scratch/cmake-client/thumbnail" wide 64 64x48

# A failure reaches the C and C++ clients with the object's own message.
for program in thumbnail-c thumbnail-cpp; do
    if "$scratch/$program" "$scratch/missing.jpg" "$scratch/x.jpg" 2>"$scratch/err"; then
        fail "$program succeeded on a missing file"
    fi
    grep -q "Cannot open file $scratch/missing.jpg" "$scratch/err" || fail "$program said: $(cat "$scratch/err")"
    grep -q "Pixmora.Image" "$scratch/err" || fail "$program did not name the source: $(cat "$scratch/err")"
done
echo "install test: passed"
