#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the
# sanitizer leg (the tests labelled "sanitize" under ASan + UBSan), a short
# run of every fuzz target, then the whole suite. Each step tells its time as
# it ends ("test.sh: <step> took N s").
#
# The order saves time without changing what runs: the packages only the
# tests need install while the program builds, and the sanitizer tree builds
# (at a lower priority), the fuzz targets run and the sanitize-labelled tests
# run while the suite runs, whose tests mostly wait on real time. Those tests
# bind the same fixed ports as the suite's, and CTest's resource locks hold
# within one run only: beside the suite they run on a loopback of their own
# (scripts/own-loopback.sh); where none can be made, after the suite.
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
jobs=$(nproc)

bash scripts/setup-deps.sh build
step "setting up the build"
logs=$(mktemp -d)
bash scripts/setup-deps.sh >"$logs/setup.log" 2>&1 &
setup_pid=$!
# The floors of the code and the file-size limit.
bash scripts/check-floors.sh
cmake -S . -B build -G Ninja
cmake --build build -j "$jobs"
step "the build"
if ! wait "$setup_pid"; then
    cat "$logs/setup.log"
    echo "test.sh: installing the tests' packages failed"
    exit 1
fi
grep '^setup-deps:' "$logs/setup.log" || true
step "setting up the tests (the rest of it)"

# The sanitizer leg beside the suite; its output is shown when the suite is
# done.
own_net=0
bash scripts/own-loopback.sh true 2>/dev/null && own_net=1
(
    leg_from=$(date +%s)
    nice -n 10 bash scripts/sanitize.sh --build-only
    echo "test.sh: the sanitizer build took $(($(date +%s) - leg_from)) s"
    # Every fuzz target runs its whole time; as many at once as there are
    # cores, on what the suite leaves of them.
    KORVANTA_FUZZ_JOBS=${KORVANTA_FUZZ_JOBS:-$jobs} nice -n 10 \
        bash scripts/fuzz.sh "${KORVANTA_FUZZ_SECONDS:-20}"
    echo "test.sh: the sanitizer build and the fuzz targets took $(($(date +%s) - leg_from)) s"
    if ((own_net)); then
        bash scripts/own-loopback.sh bash scripts/sanitize.sh --no-build
        echo "test.sh: the sanitizer leg took $(($(date +%s) - leg_from)) s"
    fi
) >"$logs/leg.log" 2>&1 &
leg_pid=$!

# Most tests wait on real time or on their peers, not on a core: two at a
# time per core keep the cores busy (and every test holds on a machine whose
# every core is).
suite=0
(cd build && QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software \
    ctest --output-on-failure -j "$((2 * jobs))" "$@") 2>&1 | tee "$logs/suite.log" || suite=$?
step "the suite (the sanitizer leg beside it)"

leg=0
wait "$leg_pid" || leg=$?
cat "$logs/leg.log"
step "waiting for the sanitizer leg"

sanitize=0
if ((leg == 0 && !own_net)); then
    bash scripts/sanitize.sh --no-build || sanitize=$?
    step "the sanitizer tests"
fi

# The suite's summary closes the run.
echo
echo "test.sh: the suite's summary:"
sed -n '/tests passed, /,$p' "$logs/suite.log"
rm -rf "$logs"
((leg == 0)) || echo "test.sh: the sanitizer leg FAILED (its output above)"
((sanitize == 0)) || echo "test.sh: the sanitizer tests FAILED (their output above)"
((suite == 0 && leg == 0 && sanitize == 0))
