#!/usr/bin/env bash
# Configures the sanitizer build (clang, ASan + UBSan, libFuzzer hooks) in
# build-fuzz/ and builds the given targets.
set -euo pipefail
cd "$(dirname "$0")/.."
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DKORVANTA_FUZZ=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target "$@"
