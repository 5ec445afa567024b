#!/usr/bin/env bash
# Builds the fuzz targets (clang, ASan + UBSan, libFuzzer) in build-fuzz/ and
# runs each for the given number of seconds (default 60) over its seed corpus
# (made fresh from the tests' frames) and its kept regression inputs
# (tests/fuzz/corpus/<target>/, never changed by a run). A crash, a leak from
# the project's code or a time-out fails the run; its input is left under
# build-fuzz/crashes/. KORVANTA_FUZZ_JOBS=<n> runs n targets at a time.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

bash scripts/setup-deps.sh
bash scripts/sanitize-build.sh fuzz_replycutter fuzz_pulseframes fuzz_ftplisting \
    fuzz_ftpreplies fuzz_panel fuzz_unitframe fuzz_wireless fuzz_unitsettings fuzz_ntp fuzz_settingsdocs \
    fuzz_remotejson fuzz_seeds

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
export LSAN_OPTIONS="suppressions=$PWD/tests/fuzz/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export QT_QPA_PLATFORM=offscreen

seeds=build-fuzz/seeds
rm -rf "$seeds"
build-fuzz/tests/fuzz/fuzz_seeds "$seeds"
mkdir -p build-fuzz/crashes build-fuzz/work

# One target: its log in build-fuzz/work/<name>.log, its verdict in
# build-fuzz/work/<name>.failed when it failed.
run_target() {
    local exe=$1 name work kept log
    name=$(basename "$exe")
    name=${name#fuzz_}
    work=build-fuzz/work/$name
    rm -rf "$work" "$work.failed"
    mkdir -p "$work"
    kept=tests/fuzz/corpus/$name
    local dirs=("$work")
    [[ -d "$seeds/$name" ]] && dirs+=("$seeds/$name")
    [[ -d "$kept" ]] && dirs+=("$kept")
    log=build-fuzz/work/$name.log
    if ! "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="build-fuzz/crashes/$name-" "${dirs[@]}" >"$log" 2>&1; then
        touch "$work.failed"
    fi
}

# KORVANTA_FUZZ_JOBS targets run at once (default 1: one after the other).
jobs=${KORVANTA_FUZZ_JOBS:-1}
targets=()
for exe in build-fuzz/tests/fuzz/fuzz_*; do
    [[ -f "$exe" && -x "$exe" ]] || continue
    [[ "$(basename "$exe")" == fuzz_seeds ]] && continue
    targets+=("$exe")
done
running=0
for exe in "${targets[@]}"; do
    if ((running >= jobs)); then
        wait -n || true
        running=$((running - 1))
    fi
    run_target "$exe" &
    running=$((running + 1))
done
wait || true

failed=0
printf '%-14s %12s %8s %8s\n' target execs cov ft
for exe in "${targets[@]}"; do
    name=$(basename "$exe")
    name=${name#fuzz_}
    log=build-fuzz/work/$name.log
    if [[ -e build-fuzz/work/$name.failed ]]; then
        failed=1
        echo "fuzz: $name FAILED; its log:"
        tail -n 60 "$log"
    fi
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    line=$(grep -E '^#[0-9]+.*(DONE|pulse|NEW|REDUCE).*cov:' "$log" | tail -n 1 || true)
    cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$line")
    ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$line")
    printf '%-14s %12s %8s %8s\n' "$name" "${execs:--}" "${cov:--}" "${ft:--}"
done
exit $failed
