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
# The instrument runs shell commands on its own system (Wi-Fi, FTP accounts,
# disks, power). Here they must not touch this machine: stand-ins first on
# PATH say what would have run and fail.
mkdir -p "$run_dir/bin"
for cmd in sudo su nmcli ifconfig ip iw useradd userdel usermod passwd mount umount \
    mkfs mkfs.vfat mkfs.fat mkdosfs chmod chown hwclock timedatectl systemctl reboot \
    poweroff shutdown halt dpkg apt-get; do
    printf '#!/bin/sh\necho "run.sh: not run here: %s $*" >&2\nexit 1\n' "$cmd" >"$run_dir/bin/$cmd"
    chmod +x "$run_dir/bin/$cmd"
done
export PATH="$run_dir/bin:$PATH"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
    echo "run.sh: no display found, starting on the offscreen platform (Ctrl-C ends it)"
    echo "run.sh: to see the screens, run the test core.boot_e2e, which leaves build/run/*.png"
    export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software
fi
cd "$run_dir"
exec ../korvanta "$@"
