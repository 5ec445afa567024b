#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the
# sanitizer leg (the tests labelled "sanitize" under ASan + UBSan), a short
# run of every fuzz target, then the whole suite. Each step before the suite
# tells its time as it ends ("test.sh: <step> took N s").
set -euo pipefail
cd "$(dirname "$0")/.."

began=$(date +%s)
step_from=$began
step() {
    local now
    now=$(date +%s)
    echo "test.sh: $1 took $((now - step_from)) s ($((now - began)) s in all)"
    step_from=$now
}

bash scripts/setup-deps.sh
step "setting up"
# The floors of the code and the file-size limit.
bash scripts/check-floors.sh
cmake -S . -B build -G Ninja
cmake --build build -j "$(nproc)"
step "the build"

bash scripts/sanitize.sh
step "the sanitizer leg"
# Every fuzz target runs its whole time; as many at once as there are cores.
KORVANTA_FUZZ_JOBS=${KORVANTA_FUZZ_JOBS:-$(nproc)} bash scripts/fuzz.sh "${KORVANTA_FUZZ_SECONDS:-20}"
step "the fuzz targets"

# The suite last, its summary the run's closing lines (CTest tells its time).
cd build
QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software \
    ctest --output-on-failure -j "$(nproc)" "$@"
