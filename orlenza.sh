#!/usr/bin/env bash
# Orlenza's one entry point.
#   ./orlenza.sh [PROJECT]     install what is missing, build (Release, build/), start the program
#   ./orlenza.sh test          the same set-up, then every test (ctest) and short fuzzer runs
#   ./orlenza.sh cli ARGS...   run orlenza-cli
#   ./orlenza.sh bench [FILTER] build and run the benchmarks
#   ./orlenza.sh fuzz NAME [SECONDS]  run one fuzzer for longer
#   ./orlenza.sh package       build the Debian package (build/orlenza_*.deb)
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$(pwd)
BUILD="$ROOT/build"
JOBS=$(nproc 2>/dev/null || echo 2)

PACKAGES=(
  cmake ninja-build g++ pkg-config ccache clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libpugixml-dev zlib1g-dev liblcms2-dev icc-profiles-free libgs-common
  libjpeg62-turbo-dev libpng-dev libtiff-dev libgif-dev libwebp-dev libexiv2-dev
  libfreetype-dev libfontconfig-dev libfribidi-dev fonts-dejavu-core fonts-liberation2 unicode-data python3
  libsqlite3-dev libuemf-dev libimage-exiftool-perl
  qt6-base-dev xvfb xauth xdotool
  poppler-utils cups-daemon cups-client
  desktop-file-utils shared-mime-info xdg-utils libfile-mimeinfo-perl dpkg-dev
)

log() { printf '\033[1m[orlenza]\033[0m %s\n' "$*" >&2; }

install_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  log "installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

configure() {
  local dir=$1; shift
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
  else
    cmake -S "$ROOT" -B "$dir" "$@" >/dev/null
  fi
}

build() {
  configure "$BUILD" "$@"
  cmake --build "$BUILD" -j "$JOBS"
}

# Fuzzers: clang with ASan + UBSan + libFuzzer in build-fuzz/.
FUZZ_BUILD="$ROOT/build-fuzz"
build_fuzzers() {
  ls fuzz/fuzz_*.cpp >/dev/null 2>&1 || return 0
  configure "$FUZZ_BUILD" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DORLENZA_FUZZ=ON -DORLENZA_BUILD_APP=OFF -DORLENZA_BUILD_TESTS=OFF
  cmake --build "$FUZZ_BUILD" -j "$JOBS"
}

# The memory limits are those of a user's machine with room to spare: a
# forged header that makes a reader allocate gigabytes fails the run.
run_fuzzer() { # name seconds [extra libFuzzer options]
  local name=$1 secs=$2; shift 2
  local corpus="$ROOT/fuzz/corpus/${name#fuzz_}"
  local work="$FUZZ_BUILD/runs/$name"
  rm -rf "$work"; mkdir -p "$work/corpus"
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work/corpus"/ 2>/dev/null || true
  if ! (cd "$work" && "$FUZZ_BUILD/fuzz/$name" -max_total_time="$secs" -rss_limit_mb=1200 -malloc_limit_mb=640 \
      -timeout=10 -print_final_stats=0 "$@" corpus >"$work/log" 2>&1); then
    tail -40 "$work/log" >&2
    log "crashing input kept in $work (add it to $corpus as a regression input)"
    return 1
  fi
}

run_fuzzers_short() {
  ls fuzz/fuzz_*.cpp >/dev/null 2>&1 || return 0
  local failed=0 passed=0
  for f in fuzz/fuzz_*.cpp; do
    local name; name=$(basename "$f" .cpp)
    log "fuzzing $name: its corpus, then ${ORLENZA_FUZZ_RUNS:-4000} seeded mutations"
    # A fixed seed and count make the test run repeatable: the same commit
    # passes or fails the same way on every machine. Open-ended fuzzing is
    # the fuzz command's job.
    if run_fuzzer "$name" "${ORLENZA_FUZZ_SECONDS:-60}" -seed=1 -runs="${ORLENZA_FUZZ_RUNS:-4000}"; then passed=$((passed+1)); else
      log "fuzzer $name found a crash"; failed=$((failed+1)); fi
  done
  echo "fuzz: $passed passed, $failed failed"
  [ $failed -eq 0 ]
}

cmd=${1:-run}
case "$cmd" in
  test)
    shift
    install_packages
    build
    log "running tests"
    status=0
    (cd "$BUILD" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$JOBS" -LE 'xserver|package') || status=1
    if (cd "$BUILD" && ctest -N -L xserver 2>/dev/null | grep -q 'Total Tests: [1-9]'); then
      (cd "$BUILD" && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -L xserver) || status=1
    fi
    # The Debian package is built, checked and installed into an empty root
    # (about a minute and a half; it starts its own X server).
    (cd "$BUILD" && ctest --output-on-failure -L package) || status=1
    if [ "${ORLENZA_SKIP_FUZZ:-0}" != 1 ]; then
      build_fuzzers && run_fuzzers_short || status=1
    fi
    exit $status
    ;;
  cli)
    shift
    install_packages
    build >/dev/null
    exec "$BUILD/cli/orlenza-cli" "$@"
    ;;
  bench)
    shift
    PACKAGES+=(libcairo2-dev libvips-tools) # yardsticks: cairo linked by the raster benchmark; the vips program run by the effects benchmark
    # The photo page job's yardstick (PhotoCollage) and its photos.
    PACKAGES+=(photocollage mate-backgrounds bc)
    # The metafile clipart's yardstick: Inkscape's command-line PNG export.
    PACKAGES+=(inkscape)
    install_packages
    build -DORLENZA_BUILD_BENCH=ON
    for b in "$BUILD"/bench/bench_*; do
      [ -x "$b" ] || continue
      log "$(basename "$b")"
      "$b" --benchmark_repetitions="${ORLENZA_BENCH_REPS:-5}" --benchmark_report_aggregates_only=true \
        ${1:+--benchmark_filter="$1"}
    done
    if [ -z "${1:-}" ] || [[ photo_page == *"$1"* ]]; then
      log "photo_page (against PhotoCollage)"
      ORLENZA_BENCH_REPS="${ORLENZA_BENCH_REPS:-3}" bench/photo_page.sh "$BUILD/cli/orlenza-cli" "$BUILD/bench/photo_page"
    fi
    if [ -z "${1:-}" ] || [[ metafile_clipart == *"${1,,}"* ]]; then
      log "metafile_clipart (against Inkscape)"
      ORLENZA_BENCH_REPS="${ORLENZA_BENCH_REPS:-3}" bench/metafile_clipart.sh "$BUILD/cli/orlenza-cli" "$BUILD/bench/bench_metafile"
    fi
    if [ -z "${1:-}" ] || [[ startup == *"$1"* ]]; then
      log "startup (the program to a usable window, under Xvfb)"
      ORLENZA_BENCH_REPS="${ORLENZA_BENCH_REPS:-5}" bench/startup.sh "$BUILD/app/orlenza" "$BUILD/bench/startup"
    fi
    if [ -z "${1:-}" ] || [[ export_pdf == *"$1"* ]]; then
      log "export_pdf (PDF size and peak memory)"
      ORLENZA_BENCH_REPS="${ORLENZA_BENCH_REPS:-3}" bench/export_pdf.sh "$BUILD/cli/orlenza-cli" "$BUILD/bench/export_pdf"
    fi
    ;;
  package)
    shift
    install_packages
    build
    log "packing"
    (cd "$BUILD" && cpack -G DEB >/dev/null)
    ls "$BUILD"/orlenza_*.deb
    ;;
  fuzz)
    shift
    install_packages
    build_fuzzers
    run_fuzzer "fuzz_${1#fuzz_}" "${2:-300}"
    ;;
  run|*)
    [ "$cmd" = run ] && shift || true
    install_packages
    build
    if [ -x "$BUILD/app/orlenza" ]; then
      if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
        log "no display is available (DISPLAY is not set): start Orlenza from a desktop session,"
        log "or try it headless with: xvfb-run ./orlenza.sh"
        exit 1
      fi
      exec "$BUILD/app/orlenza" "$@"
    fi
    exec "$BUILD/cli/orlenza-cli" "$@"
    ;;
esac
