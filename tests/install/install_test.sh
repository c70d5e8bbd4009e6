#!/usr/bin/env bash
# The installed program as a desktop sees it: `cmake --install` into a
# temporary prefix, then the menu entry validates, the project file type is
# found by content for a project without its extension (and by name for an
# empty ".olt"), the thumbnailer entry's command writes a PNG of the asked
# size, and the programs find their folder beside themselves.
#   install_test.sh BUILD_DIR [app]   (app: start the installed window under
#   the X server and take a screenshot)
set -euo pipefail
BUILD=$1
MODE=${2:-desktop}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
PREFIX=$WORK/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null
export ORLENZA_SETTINGS_DIR=$WORK/settings ORLENZA_DOCUMENTS_DIR=$WORK/docs
unset ORLENZA_PROGRAM_DIR

if [ "$MODE" = app ]; then
  # The window starts from the installed tree and shows its templates.
  "$PREFIX/bin/orlenza" --screenshot "$WORK/shot.png" --screenshot-window welcome >/dev/null 2>&1 \
    || fail "the installed program did not start"
  info=$("$PREFIX/bin/orlenza-cli" image info "$WORK/shot.png") || fail "no screenshot"
  grep -q '^format: *PNG' <<<"$info" || fail "screenshot: $info"
  echo "started: $(grep '^size' <<<"$info")"
  exit 0
fi

for f in bin/orlenza-cli share/orlenza/lang/English.lng share/orlenza/help/index.html share/orlenza/data/paper.txt \
         share/applications/orlenza.desktop share/mime/packages/orlenza.xml share/thumbnailers/orlenza.thumbnailer \
         share/icons/hicolor/48x48/apps/orlenza.png share/icons/hicolor/256x256/apps/orlenza.png \
         share/icons/hicolor/48x48/mimetypes/application-x-orlenza-project.png; do
  [ -e "$PREFIX/$f" ] || fail "not installed: $f"
done
for d in frames masks backgrounds cliparts textfx styles new; do
  [ -n "$(ls -A "$PREFIX/share/orlenza/$d")" ] || fail "empty content folder: $d"
done
[ ! -e "$PREFIX/share/orlenza/.content-stamp" ] || fail "the build's stamp was installed"

# The installed command finds the program folder beside bin/.
list=$("$PREFIX/bin/orlenza-cli" templates list)
grep -q "^$PREFIX/share/orlenza/new/" <<<"$list" || fail "templates not found from the installed program: $list"

desktop-file-validate "$PREFIX/share/applications/orlenza.desktop" || fail "desktop entry"

# The file type, by content and by name, through the prefix's database.
update-mime-database "$PREFIX/share/mime"
project=$(find "$PREFIX/share/orlenza/new" -name '*.olt' | head -1)
cp "$project" "$WORK/holiday"
: >"$WORK/empty.olt"
printf 'not a project' >"$WORK/notes"
query() {
  env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u KDE_FULL_SESSION -u GNOME_DESKTOP_SESSION_ID \
    XDG_DATA_HOME="$WORK/nohome" XDG_DATA_DIRS="$PREFIX/share:/usr/share" xdg-mime query filetype "$1"
}
[ "$(query "$WORK/holiday")" = application/x-orlenza-project ] || fail "by content: $(query "$WORK/holiday")"
[ "$(query "$WORK/empty.olt")" = application/x-orlenza-project ] || fail "by name: $(query "$WORK/empty.olt")"
[ "$(query "$WORK/notes")" != application/x-orlenza-project ] || fail "plain text taken for a project"

# The thumbnailer entry's own command line, as a file manager runs it.
exec_line=$(sed -n 's/^Exec=//p' "$PREFIX/share/thumbnailers/orlenza.thumbnailer")
for size in 128 512; do
  cmd=${exec_line//%i/\"$WORK/holiday\"}
  cmd=${cmd//%o/\"$WORK/thumb$size.png\"}
  cmd=${cmd//%s/$size}
  (PATH="$PREFIX/bin:$PATH" eval "$cmd") || fail "thumbnailer: $cmd"
  info=$("$PREFIX/bin/orlenza-cli" image info "$WORK/thumb$size.png")
  grep -q '^format: *PNG' <<<"$info" || fail "thumbnail $size: $info"
  dims=$(sed -n 's/^size: *\([0-9]*\) x \([0-9]*\) pixels/\1 \2/p' <<<"$info")
  read -r w h <<<"$dims"
  [ "$w" -le "$size" ] && [ "$h" -le "$size" ] && { [ "$w" -eq "$size" ] || [ "$h" -eq "$size" ]; } \
    || fail "thumbnail of size $size is $w x $h"
done
# Something that is not a project makes the thumbnailer fail, not write.
if "$PREFIX/bin/orlenza-cli" thumbnail "$WORK/notes" "$WORK/bad.png" --size 128 2>/dev/null; then fail "thumbnail of text"; fi
[ ! -e "$WORK/bad.png" ] || fail "a picture was written for a file that is no project"
echo "installed into $PREFIX: entry, type, thumbnails and folder all right"
