#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it with its
# application folder and target root under build/run/.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-deps.sh
cmake -S . -B build -G Ninja
cmake --build build -j "$(nproc)" --target korvanta helpmanual

run_dir="$PWD/build/run"
mkdir -p "$run_dir/app" "$run_dir/root"
# The help manuals live in the application folder.
cp -f build/helpEN.pdf build/helpCH.pdf "$run_dir/app/"
export KORVANTA_APP_DIR="$run_dir/app"
export KORVANTA_ROOT="$run_dir/root"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
    echo "run.sh: no display found, starting on the offscreen platform (Ctrl-C ends it)"
    export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software
fi
cd "$run_dir"
exec ../korvanta "$@"
