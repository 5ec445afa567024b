#!/usr/bin/env bash
# Builds the tests labelled "sanitize" with ASan + UBSan (build-fuzz/) and
# runs them; any report fails the run.
#   sanitize.sh [ctest arguments...]               builds, then runs
#   sanitize.sh --build-only                       only builds
#   sanitize.sh --no-build [ctest arguments...]    only runs what is built
set -euo pipefail
cd "$(dirname "$0")/.."

build=1
run=1
case "${1:-}" in
--build-only) run=0; shift ;;
--no-build) build=0; shift ;;
esac

bash scripts/setup-deps.sh
if ((build)); then
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DKORVANTA_FUZZ=ON \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    # The test executables behind the label, by their CTest names (a.b: tst_a_b).
    mapfile -t targets < <(cd build-fuzz && ctest -N -L sanitize |
        sed -n 's/^ *Test *#[0-9]*: *\([a-z0-9_]*\)\.\([a-z0-9_]*\)$/tst_\1_\2/p')
    if ((${#targets[@]} == 0)); then
        echo "sanitize: no test carries the label"
        exit 1
    fi
    bash scripts/sanitize-build.sh "${targets[@]}"
fi
((run)) || exit 0

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1
export LSAN_OPTIONS="suppressions=$PWD/tests/fuzz/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$PWD/tests/fuzz/ubsan.supp"
cd build-fuzz
QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software \
    ctest -L sanitize --output-on-failure -j "$(nproc)" "$@"
