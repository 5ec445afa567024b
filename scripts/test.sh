#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the
# sanitizer leg (the tests labelled "sanitize" under ASan + UBSan), a short
# run of every fuzz target, then the whole suite.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-deps.sh
# The floors of the code and the file-size limit.
bash scripts/check-floors.sh
cmake -S . -B build -G Ninja
cmake --build build -j "$(nproc)"

bash scripts/sanitize.sh
bash scripts/fuzz.sh "${KORVANTA_FUZZ_SECONDS:-20}"

cd build
QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software \
    ctest --output-on-failure -j "$(nproc)" "$@"
