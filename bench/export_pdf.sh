#!/usr/bin/env bash
# PDF export, cold processes, medians of ORLENZA_BENCH_REPS runs (default 3):
#   an A4 page at 300 dpi with 12 photos (3 x 4 grid; goal: the file stays
#   under 6 MB) and a "30 x 45" page (457 x 305 mm) with 6 photos at 600 dpi
#   (10795 x 7205 pixels; goal: peak memory <= 500 MB), both by
#   orlenza-cli export. The photos are those of mate-backgrounds (the
#   17.9-megapixel Elephants_5640x3172.jpg and the nature folder).
# Run by ./orlenza.sh bench.
#   bench/export_pdf.sh CLI [WORKDIR]
set -euo pipefail
CLI=$1
WORK=${2:-$(mktemp -d)}
REPS=${ORLENZA_BENCH_REPS:-3}
BG=/usr/share/backgrounds/mate
mkdir -p "$WORK"
PHOTOS=("$BG/abstract/Elephants_5640x3172.jpg")
while IFS= read -r f; do PHOTOS+=("$f"); done < <(ls "$BG"/nature/*.jpg | LC_ALL=C sort | head -11)
[ ${#PHOTOS[@]} -eq 12 ] || { echo "export_pdf: the 12 photos of mate-backgrounds are missing" >&2; exit 1; }

A4=()
for i in "${!PHOTOS[@]}"; do
  A4+=(--photo "${PHOTOS[$i]}@$((15 + (i % 3) * 60)),$((18 + (i / 3) * 65)),60,65")
done
POSTER=()
for i in 0 1 2 3 4 5; do
  POSTER+=(--photo "${PHOTOS[$i]}@$((5 + (i % 3) * 150)),$((5 + (i / 3) * 150)),145,145")
done
"$CLI" new -o "$WORK/a4.olt" --paper 210x297 "${A4[@]}" >/dev/null
"$CLI" new -o "$WORK/poster.olt" --paper 457x305 "${POSTER[@]}" >/dev/null

run() { # NAME CMD...: appends "seconds peak_kb" of one cold run to $WORK/NAME
  local name=$1; shift
  sync; echo 3 > /proc/sys/vm/drop_caches 2>/dev/null || true
  /usr/bin/time -f "%e %M" -o "$WORK/time" "$@" >/dev/null 2>"$WORK/err" || { cat "$WORK/err" >&2; exit 1; }
  cat "$WORK/time" >> "$WORK/$name"
}
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

rm -f "$WORK"/{a4,poster}
for _ in $(seq "$REPS"); do
  run a4 "$CLI" export "$WORK/a4.olt" --dpi 300 -o "$WORK/a4.pdf"
  run poster "$CLI" export "$WORK/poster.olt" --dpi 600 -o "$WORK/poster.pdf"
done
col() { awk "{print \$$2}" "$WORK/$1" | median; }
awk -v at="$(col a4 1)" -v am="$(col a4 2)" -v as="$(stat -c %s "$WORK/a4.pdf")" \
    -v pt="$(col poster 1)" -v pm="$(col poster 2)" -v ps="$(stat -c %s "$WORK/poster.pdf")" -v reps="$REPS" 'BEGIN {
  printf "PDF export (orlenza-cli export; medians of %d cold runs)\n", reps
  printf "  %-40s %7.2f s %7.0f MB  file %6.2f MB (goal < 6 MB)\n", "A4, 12 photos, 300 dpi", at, am / 1024, as / 1048576
  printf "  %-40s %7.2f s %7.0f MB  file %6.2f MB (goal: peak <= 500 MB)\n", "30 x 45, 6 photos, 600 dpi", pt, pm / 1024, ps / 1048576
}'
