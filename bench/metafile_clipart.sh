#!/usr/bin/env bash
# The clipart of bench_metafile.cpp (a few thousand records, 100 mm wide)
# drawn to a 4724-pixel PNG (300 dpi with the cache's four-fold oversampling)
# by orlenza-cli image convert and by Inkscape's command-line PNG export, cold
# processes, in the same run: medians of wall times and their ratio.
#   bench/metafile_clipart.sh ORLENZA_CLI BENCH_METAFILE
set -euo pipefail
cli=$1
bench=$2
reps=${ORLENZA_BENCH_REPS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The benchmark program writes the clipart it draws.
ORLENZA_BENCH_CLIPART_OUT="$work/clipart.emf" "$bench" --benchmark_filter=BM_MetafilePlayback4724 \
  --benchmark_min_time=0.001 >/dev/null
[ -s "$work/clipart.emf" ] || { echo "no clipart written" >&2; exit 1; }
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
secs() { local t0 t1; t0=$(date +%s.%N); "$@" >/dev/null 2>&1; t1=$(date +%s.%N); echo "$t1 - $t0" | bc -l; }
ours=() ink=()
for _ in $(seq "$reps"); do
  ours+=("$(secs "$cli" image convert "$work/clipart.emf" "$work/ours.png" --fit 4724x4724)")
  ink+=("$(secs inkscape "$work/clipart.emf" --export-type=png --export-filename="$work/ink.png" --export-width=4724)")
done
mo=$(printf '%s\n' "${ours[@]}" | median)
mi=$(printf '%s\n' "${ink[@]}" | median)
printf 'metafile clipart to a 4724-pixel PNG, median of %d: orlenza-cli %.3f s, inkscape %.3f s, ratio %.2f\n' \
  "$reps" "$mo" "$mi" "$(echo "$mo / $mi" | bc -l)"
