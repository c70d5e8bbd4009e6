#!/usr/bin/env bash
# Start-up to a usable window: the program started cold on a new project
# (library panel shown, catalogue open) under Xvfb, until its window is up
# and has taken a picture of itself (the screenshot option, without its
# usual delay). Median of ORLENZA_BENCH_REPS runs (default 5), one X server
# for all of them. Goal: at most 1.0 s.
# Run by ./orlenza.sh bench.
#   bench/startup.sh APP [WORKDIR]
set -euo pipefail
APP=$1
WORK=${2:-$(mktemp -d)}
REPS=${ORLENZA_BENCH_REPS:-5}
mkdir -p "$WORK/settings" "$WORK/docs"
export ORLENZA_SETTINGS_DIR="$WORK/settings" ORLENZA_DOCUMENTS_DIR="$WORK/docs"
xvfb-run -a -s "-screen 0 1280x900x24" bash -c '
  APP=$1; REPS=$2; WORK=$3
  "$APP" --screenshot "$WORK/warm.png" --screenshot-delay 0 >/dev/null 2>&1 # the catalogue and settings made once
  times=()
  for i in $(seq "$REPS"); do
    t0=$(date +%s%N)
    "$APP" --screenshot "$WORK/shot.png" --screenshot-delay 0 >/dev/null 2>&1
    t1=$(date +%s%N)
    times+=($(( (t1 - t0) / 1000000 )))
  done
  sorted=($(printf "%s\n" "${times[@]}" | sort -n))
  echo "startup: median $(( sorted[REPS / 2] )) ms of ${REPS} runs (${times[*]} ms; goal 1000 ms)"
' _ "$APP" "$REPS" "$WORK"
