#!/usr/bin/env bash
# Sets up a Debian 12 machine for Marquill and builds it.
#   bash setup.sh run    install what is missing, build, open the application on the demo
#                        database (without a display: export all slips to a PDF instead)
#   bash setup.sh test   install what is missing, build, run every test three times
#                        (a Debug build, a Release build and an ASan + UBSan build,
#                        each with warnings as errors), then each libFuzzer harness
#                        for 60 seconds (clang, ASan + UBSan)
#   bash setup.sh bench  install what is missing, build optimised, run the benchmarks
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$(pwd)
JOBS=$(nproc 2>/dev/null || echo 2)

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev clang clang-format libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql libgl-dev
  nlohmann-json3-dev libpng-dev libhpdf-dev libsqlite3-dev sqlite3 libpq-dev locales
  libicu-dev qt6-l10n-tools qt6-tools-dev qt6-translations-l10n
  postgresql
  qpdf poppler-utils poppler-data mupdf-tools ghostscript imagemagick
  python3-pypdf python3-pikepdf nodejs
  libharfbuzz-dev zlib1g-dev libssl-dev libgs-common doxygen
  fonts-urw-base35 fonts-ipafont-gothic fonts-ipafont-mincho fonts-dejavu-core libgs10-common python3
  fonts-noto-cjk
  xvfb xauth
  libcups2-dev cups printer-driver-cups-pdf
)

as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
  fi
  # Debian's nodejs comes without npm (another node build brings its own);
  # CMake installs pdf.js for the reader tests with it.
  if ! command -v npm >/dev/null; then
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq npm
  fi
}

# build DIR [cmake options...]
build() {
  local dir=$1
  shift
  cmake -S "$ROOT" -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$JOBS"
}

# A throw-away PostgreSQL server on loopback for the database tests. The
# server runs as the 'postgres' user when we are root (it refuses root).
PG_DIR=""
PG_PORT=${MARQUILL_TEST_PG_PORT:-54329}
start_postgres() {
  local bindir
  bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
  [ -n "$bindir" ] || { echo "PostgreSQL server binaries not found" >&2; return 1; }
  PG_DIR=$(mktemp -d /tmp/marquill-pg.XXXXXX)
  local run=()
  if [ "$(id -u)" = 0 ]; then
    chown postgres:postgres "$PG_DIR"
    run=(runuser -u postgres --)
  fi
  "${run[@]}" "$bindir/initdb" -D "$PG_DIR/data" -U marquill --auth=trust -E UTF8 --locale=C.UTF-8 >/dev/null
  # Another server may hold the port (a second checkout testing at the same time):
  # move on to the next one.
  local tries=0
  trap stop_postgres EXIT
  until "${run[@]}" "$bindir/pg_ctl" -D "$PG_DIR/data" -l "$PG_DIR/log" -w \
    -o "-c listen_addresses=127.0.0.1 -p $PG_PORT -k $PG_DIR" start >/dev/null; do
    tries=$((tries + 1))
    if [ $tries -ge 20 ]; then
      cat "$PG_DIR/log" >&2
      echo "PostgreSQL did not start" >&2
      return 1
    fi
    PG_PORT=$((PG_PORT + 1))
  done
  "${run[@]}" "$bindir/createdb" -h 127.0.0.1 -p "$PG_PORT" -U marquill marquill_test
  export MARQUILL_TEST_PG="postgresql://marquill@127.0.0.1:$PG_PORT/marquill_test"
}
stop_postgres() {
  [ -n "$PG_DIR" ] || return 0
  local bindir run=()
  bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
  [ "$(id -u)" = 0 ] && run=(runuser -u postgres --)
  "${run[@]}" "$bindir/pg_ctl" -D "$PG_DIR/data" -m fast stop >/dev/null 2>&1 || true
  rm -rf "$PG_DIR"
  PG_DIR=""
}

run_tests() {
  local dir=$1
  (cd "$dir" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$JOBS")
}

# The libFuzzer harnesses, built with clang under ASan and UBSan, each run for a
# minute from its committed seeds (in a scratch corpus, so the seeds stay as they are).
run_fuzzers() {
  build "$ROOT/build-fuzz" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMARQUILL_WERROR=ON -DMARQUILL_BUILD_FUZZ=ON -DMARQUILL_SANITIZE=ON \
    -DMARQUILL_BUILD_APP=OFF -DMARQUILL_BUILD_TESTS=OFF -DMARQUILL_BUILD_BENCH=OFF
  local harness work log
  for harness in labels layout; do
    work=$(mktemp -d /tmp/marquill-fuzz.XXXXXX)
    log=$(mktemp /tmp/marquill-fuzz-log.XXXXXX)
    echo "Fuzzing $harness for ${MARQUILL_FUZZ_SECONDS:-60} s"
    if ! UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "$ROOT/build-fuzz/fuzz/fuzz_$harness" -max_total_time="${MARQUILL_FUZZ_SECONDS:-60}" \
      -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$ROOT/build-fuzz/fuzz/crash-$harness-" \
      "$work" "$ROOT/fuzz/corpus/$harness" >"$log" 2>&1; then
      tail -n 60 "$log" >&2
      echo "fuzz_$harness failed" >&2
      rm -rf "$work" "$log"
      return 1
    fi
    grep -E '^(Done|stat::number_of_executed_units)' "$log" || true
    rm -rf "$work" "$log"
  done
}

cmd=${1:-}
case "$cmd" in
  run)
    install_packages
    build "$ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARQUILL_BUILD_TESTS=OFF -DMARQUILL_BUILD_BENCH=OFF
    APP="$ROOT/build/app/marquill"
    DB="$ROOT/build/app/marquill_test.db"
    # The demo database, made on the first run.
    if [ ! -f "$DB" ]; then
      "$APP" --database "$DB" init --demo
    fi
    if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
      "$APP" --database "$DB"
    else
      echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set), so the window cannot open."
      echo "Exporting all slips of the demo database instead:"
      "$APP" --database "$DB" export --all
    fi
    ;;
  test)
    install_packages
    start_postgres
    # Warnings are errors here, in CI, and in both configurations: the
    # optimiser's flow analysis at -O2/-O3 warns where a Debug build does not.
    build "$ROOT/build" -DCMAKE_BUILD_TYPE=Debug -DMARQUILL_WERROR=ON
    run_tests "$ROOT/build"
    build "$ROOT/build-release-ci" -DCMAKE_BUILD_TYPE=Release -DMARQUILL_WERROR=ON
    run_tests "$ROOT/build-release-ci"
    run_fuzzers
    build "$ROOT/build-asan" -DCMAKE_BUILD_TYPE=Debug -DMARQUILL_WERROR=ON -DMARQUILL_SANITIZE=ON \
      -DMARQUILL_BUILD_BENCH=OFF
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_tests "$ROOT/build-asan"
    ;;
  bench)
    install_packages
    start_postgres
    build "$ROOT/build-release" -DCMAKE_BUILD_TYPE=Release -DMARQUILL_BUILD_TESTS=OFF
    for b in "$ROOT"/build-release/bench/bench_*; do [ -x "$b" ] && "$b"; done
    ;;
  *)
    echo "usage: bash setup.sh run|test|bench" >&2
    exit 2
    ;;
esac
