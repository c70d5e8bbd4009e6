#!/usr/bin/env bash
# The Debian package: built with cpack from the build, its files and declared
# dependencies read back with dpkg-deb, its dependencies resolvable by apt,
# installed with dpkg into an empty root, and the program installed there
# starting under a virtual X server.
#   package_test.sh BUILD_DIR
set -euo pipefail
BUILD=$1
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$BUILD/CPackConfig.cmake" -G DEB -B "$WORK/out" >"$WORK/cpack.log" 2>&1 || { cat "$WORK/cpack.log"; fail cpack; }
deb=$(ls "$WORK"/out/orlenza_*_*.deb)
echo "package: $(basename "$deb") ($(du -h "$deb" | cut -f1))"

files=$(dpkg-deb -c "$deb")
for f in ./usr/bin/orlenza ./usr/bin/orlenza-cli ./usr/share/applications/orlenza.desktop \
         ./usr/share/mime/packages/orlenza.xml ./usr/share/thumbnailers/orlenza.thumbnailer \
         ./usr/share/icons/hicolor/256x256/apps/orlenza.png ./usr/share/orlenza/lang/English.lng \
         ./usr/share/orlenza/data/paper.txt; do
  grep -q " $f\$" <<<"$files" || fail "missing from the package: $f"
done
for d in frames masks backgrounds cliparts textfx styles new; do
  grep -q " ./usr/share/orlenza/$d/" <<<"$files" || fail "no $d in the package"
done
# Nothing of the build or the tests.
! grep -qE 'test_|gtest|\.content-stamp|/build/' <<<"$files" || fail "build files in the package"

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libqt6printsupport6 libjpeg62-turbo libpng16-16 libtiff6 libfreetype6 libsqlite3-0 \
           libexiv2-27 liblcms2-2 libuemf0 libpugixml1v5 zlib1g fonts-dejavu-core; do
  grep -q "\b$lib\b" <<<"$depends" || fail "dependency not declared: $lib (Depends: $depends)"
done
[ "$(dpkg-deb -f "$deb" Package)" = orlenza ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)" ] || fail "architecture"

# apt can satisfy every dependency (nothing is installed: a simulation).
apt-get install -s -q "$deb" >"$WORK/apt.log" 2>&1 || { cat "$WORK/apt.log"; fail "apt cannot install the package"; }

# Installed into an empty root with the package manager itself.
ROOT=$WORK/root
mkdir -p "$ROOT/var/lib/dpkg/info" "$ROOT/var/lib/dpkg/updates"
: >"$ROOT/var/lib/dpkg/status"
dpkg --root="$ROOT" --force-depends --force-script-chrootless -i "$deb" >"$WORK/dpkg.log" 2>&1 \
  || { cat "$WORK/dpkg.log"; fail "dpkg -i"; }
dpkg --root="$ROOT" -s orlenza | grep -q '^Status: install ok installed' || fail "not installed"
export ORLENZA_SETTINGS_DIR=$WORK/settings ORLENZA_DOCUMENTS_DIR=$WORK/docs
unset ORLENZA_PROGRAM_DIR
"$ROOT/usr/bin/orlenza-cli" --version >/dev/null || fail "the installed orlenza-cli does not run"
"$ROOT/usr/bin/orlenza-cli" templates list | grep -q "^$ROOT/usr/share/orlenza/new/" || fail "templates of the installed package"
xvfb-run -a -s "-screen 0 1280x1024x24" "$ROOT/usr/bin/orlenza" --screenshot "$WORK/shot.png" >/dev/null 2>&1 \
  || fail "the installed program does not start"
"$ROOT/usr/bin/orlenza-cli" image info "$WORK/shot.png" | grep -q '^format: *PNG' || fail "no screenshot"
echo "the package installs and its program starts"
