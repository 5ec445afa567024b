#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it with its
# application folder and target root under build/run/ (KORVANTA_RUN_DIR, when
# set, names another folder).
#
#   scripts/run.sh [--demo] [program arguments]
#
# --demo first plugs simulated units into the target root (a voltage card, a
# thermocouple card and a pulse unit; tools/demounits) and takes them out
# again when the program has ended.
set -euo pipefail
cd "$(dirname "$0")/.."

demo=0
if [[ "${1:-}" == "--demo" ]]; then
    demo=1
    shift
fi

bash scripts/setup-deps.sh
cmake -S . -B build -G Ninja
targets=(korvanta helpmanual)
((demo)) && targets+=(korvanta_demo_units)
cmake --build build -j "$(nproc)" --target "${targets[@]}"

build_dir="$PWD/build"
run_dir="${KORVANTA_RUN_DIR:-$build_dir/run}"
mkdir -p "$run_dir/app" "$run_dir/root"
run_dir="$(cd "$run_dir" && pwd)"
# The help manuals live in the application folder.
cp -f "$build_dir/helpEN.pdf" "$build_dir/helpCH.pdf" "$run_dir/app/"
export KORVANTA_APP_DIR="$run_dir/app"
export KORVANTA_ROOT="$run_dir/root"
# The instrument runs shell commands on its own system (Wi-Fi, FTP accounts,
# disks, power). Here they must not touch this machine: stand-ins first on
# PATH say what would have run and fail.
mkdir -p "$run_dir/bin"
for cmd in sudo su nmcli ifconfig ip iw useradd userdel usermod passwd mount umount \
    mkfs mkfs.vfat mkfs.fat mkdosfs chmod chown hwclock timedatectl systemctl reboot \
    poweroff shutdown halt dpkg apt-get; do
    # install, not chmod: chmod is one of the commands a test run stands in for.
    printf '#!/bin/sh\necho "run.sh: not run here: %s $*" >&2\nexit 1\n' "$cmd" |
        install -m 755 /dev/stdin "$run_dir/bin/$cmd"
done
export PATH="$run_dir/bin:$PATH"
offscreen=0
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
    echo "run.sh: no display found, starting on the offscreen platform (Ctrl-C ends it)"
    echo "run.sh: to see the screens, run the test core.boot_e2e, which leaves build/run/*.png"
    export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software
    offscreen=1
fi
cd "$run_dir"

if ((!demo)); then
    exec "$build_dir/korvanta" "$@"
fi

# ---- --demo -------------------------------------------------------------------
demo_log="$run_dir/demo-units.log"
"$build_dir/korvanta_demo_units" >"$demo_log" 2>&1 &
demo_pid=$!
program_pid=

stop_all() {
    [[ -n "$program_pid" ]] && kill -TERM "$program_pid" 2>/dev/null || true
}
trap stop_all INT TERM HUP

# The program opens the slots' ports and devices once, at start-up: the units
# must be plugged in before it starts.
for _ in $(seq 300); do
    grep -q '^demo units ready' "$demo_log" 2>/dev/null && break
    if ! kill -0 "$demo_pid" 2>/dev/null; then
        cat "$demo_log" >&2
        echo "run.sh: the demo units did not start" >&2
        exit 1
    fi
    sleep 0.1
done
if ! grep -q '^demo units ready' "$demo_log"; then
    kill -TERM "$demo_pid" 2>/dev/null || true
    echo "run.sh: the demo units did not get ready within 30 s" >&2
    exit 1
fi
cat "$demo_log"
echo "run.sh: Ctrl+M starts a run, Ctrl+L stops it (or the Start/Stop keys on the screen)"

"$build_dir/korvanta" "$@" &
program_pid=$!
status=0
# A signal ends the first wait early (the trap forwards it); wait again for the
# program's own end.
while kill -0 "$program_pid" 2>/dev/null; do
    wait "$program_pid" && status=0 || status=$?
done
kill -TERM "$demo_pid" 2>/dev/null || true
wait "$demo_pid" 2>/dev/null || true

if ((offscreen)); then
    echo "run.sh: the program has ended; what it recorded is in $run_dir:"
fi
echo "run.sh: buffer files (raw 32-bit floats, one per channel): $run_dir/app/buffer/"
echo "run.sh: auto-save files (.qvd, .csv; docs/data-files.md): $run_dir/root/LOCAL/"
echo "run.sh: the program's log: $run_dir/app/logs/log.txt"
exit "$status"
