#!/bin/sh
# deb_test.sh BUILD SCRATCH PYTHON PYTHON_VERSION
# Makes the Debian package, checks what is in it, and unpacks it to use it the
# way an installed package is used: registered system-wide by its own command,
# found from Python by a user whose own registry is empty.
set -eu
build=$1 scratch=$2 python=$3
fail() { echo "deb test: $*" >&2; exit 1; }
command -v dpkg-deb >/dev/null || { echo "deb test: no dpkg-deb, skipped"; exit 0; }

rm -rf "$scratch"
mkdir -p "$scratch"
(cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >/dev/null) || fail "cpack failed"
deb=$(ls "$scratch"/out/pixmora_*.deb)
dpkg-deb -I "$deb" >"$scratch/info"
for script in postinst prerm postrm; do
    grep -q " $script " "$scratch/info" || fail "the package has no $script"
done
grep -q "^ Depends:.*libc6" "$scratch/info" || fail "the package lists no library dependencies"
# Libraries loaded when first needed, which the library scan cannot see.
for lib in libgstreamer1.0 libglib2.0 libcairo2 libtiff; do
    grep -q "^ Depends:.*$lib" "$scratch/info" || fail "the package does not depend on $lib"
done
dpkg-deb -e "$deb" "$scratch/control"
grep -q "/usr/bin/pixmora register --system" "$scratch/control/postinst" || fail "postinst does not register"
grep -q "/usr/bin/pixmora unregister --system" "$scratch/control/prerm" || fail "prerm does not unregister"

root=$scratch/root
dpkg-deb -x "$deb" "$root"
for f in usr/bin/pixmora usr/lib/libpixmora.so usr/lib/libpixmora-rt.so usr/include/pixmora/Pixmora.h \
         usr/lib/pkgconfig/pixmora.pc usr/share/man/man1/pixmora.1 usr/lib/python3/dist-packages/pixmora/__init__.py; do
    [ -e "$root/$f" ] || fail "$f is not in the package"
done

# The system-wide registration the postinst makes, into a scratch system registry.
export PIXMORA_SYSTEM_REGISTRY=$scratch/system-registry
export PIXMORA_REGISTRY=$scratch/user-registry
"$root/usr/bin/pixmora" register --system >/dev/null
[ ! -e "$PIXMORA_REGISTRY" ] || fail "--system wrote the user's registry"
grep -q "$root/usr/lib/libpixmora.so" "$PIXMORA_SYSTEM_REGISTRY" || fail "the system registry does not name the library"
PYTHONPATH=$root/usr/lib/python3/dist-packages "$python" -c '
import pixmora
img = pixmora.Dispatch("Pixmora.Image")
img.Width = 12
assert img.Width == 12
' || fail "Python did not find the class through the system registry"
"$root/usr/bin/pixmora" unregister --system >/dev/null
# Purging takes the emptied system registry away, and only an emptied one.
mkdir -p "$scratch/other"
printf 'pixmora-registry 1\nkey\tOther.Class\nval\t\tOther\nend\t1\n' >"$scratch/other/registry"
PIXMORA_SYSTEM_REGISTRY=$scratch/other/registry sh "$scratch/control/postrm" purge
[ -f "$scratch/other/registry" ] || fail "purging removed a registry that still registers something"
if PYTHONPATH=$root/usr/lib/python3/dist-packages "$python" -c 'import pixmora; pixmora.Dispatch("Pixmora.Image")' 2>/dev/null; then
    fail "the class is still found after unregistering"
fi
sh "$scratch/control/postrm" purge
[ ! -e "$PIXMORA_SYSTEM_REGISTRY" ] || fail "purging left the emptied system registry"
echo "deb test: passed"
