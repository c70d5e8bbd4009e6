#!/usr/bin/env bash
# The photo page job against its peer, cold processes, medians of
# ORLENZA_BENCH_REPS runs (default 3), ratios from the same run:
#   an A4 portrait page at 300 dpi with 12 photos in a 3 x 4 grid of 60 x 65 mm
#   cells (the 17.9-megapixel progressive Elephants_5640x3172.jpg and the first
#   11 photos of the mate-backgrounds nature folder);
#   ours: orlenza-cli new (placing the photos) + render (300 dpi JPEG), and
#   render alone (opening the saved project and rendering it);
#   PhotoCollage builds the same 2480 x 3508 page in one process.
# Run by ./orlenza.sh bench (which installs photocollage and mate-backgrounds).
#   bench/photo_page.sh CLI [WORKDIR]
set -euo pipefail
CLI=$1
WORK=${2:-$(mktemp -d)}
REPS=${ORLENZA_BENCH_REPS:-3}
HERE=$(cd "$(dirname "$0")" && pwd)
BG=/usr/share/backgrounds/mate
mkdir -p "$WORK"
PHOTOS=("$BG/abstract/Elephants_5640x3172.jpg")
while IFS= read -r f; do PHOTOS+=("$f"); done < <(ls "$BG"/nature/*.jpg | LC_ALL=C sort | head -11)
[ ${#PHOTOS[@]} -eq 12 ] || { echo "photo_page: the 12 photos of mate-backgrounds are missing" >&2; exit 1; }

ARGS=()
for i in "${!PHOTOS[@]}"; do
  col=$((i % 3)); row=$((i / 3))
  ARGS+=(--photo "${PHOTOS[$i]}@$(echo "15 + $col * 60" | bc),$(echo "18.5 + $row * 65" | bc),60,65")
done

# run NAME CMD...: appends "seconds peak_kb" of one cold run to $WORK/NAME.
run() {
  local name=$1; shift
  sync; echo 3 > /proc/sys/vm/drop_caches 2>/dev/null || true
  /usr/bin/time -f "%e %M" -o "$WORK/time" "$@" >/dev/null 2>"$WORK/err" || { cat "$WORK/err" >&2; exit 1; }
  cat "$WORK/time" >> "$WORK/$name"
}
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

rm -f "$WORK"/{new,render,peer}
for _ in $(seq "$REPS"); do
  run new "$CLI" new -o "$WORK/a4.olt" --paper 210x297 "${ARGS[@]}"
  run render "$CLI" render "$WORK/a4.olt" --dpi 300 -o "$WORK/a4.jpg"
  run peer /usr/bin/python3 "$HERE/photocollage_page.py" "$WORK/peer.jpg" "${PHOTOS[@]}"
done
col() { awk "{print \$$2}" "$WORK/$1" | median; }
nt=$(col new 1); nm=$(col new 2); rt=$(col render 1); rm_=$(col render 2); pt=$(col peer 1); pm=$(col peer 2)
awk -v nt="$nt" -v nm="$nm" -v rt="$rt" -v rm="$rm_" -v pt="$pt" -v pm="$pm" -v reps="$REPS" 'BEGIN {
  printf "photo page (A4, 300 dpi, 12 photos; medians of %d cold runs)\n", reps
  printf "  %-34s %7.2f s %7.0f MB\n", "orlenza-cli new (placing)", nt, nm / 1024
  printf "  %-34s %7.2f s %7.0f MB\n", "orlenza-cli render (open + export)", rt, rm / 1024
  printf "  %-34s %7.2f s %7.0f MB\n", "new + render", nt + rt, (nm > rm ? nm : rm) / 1024
  printf "  %-34s %7.2f s %7.0f MB\n", "PhotoCollage (one process)", pt, pm / 1024
  printf "  ratio time (new + render) / PhotoCollage:   %.2f (goal <= 0.5)\n", (nt + rt) / pt
  printf "  ratio peak memory / PhotoCollage:            %.2f (goal <= 0.5)\n", (nm > rm ? nm : rm) / pm
  printf "  open + render a saved project:               %.2f s (goal <= 0.7 s)\n", rt
}'
