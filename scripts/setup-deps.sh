#!/usr/bin/env bash
# Installs every Debian 12 package korvanta needs to build, run and test.
# This is the one place that lists system packages. Idempotent: when all are
# present it only asks dpkg-query and returns.
set -euo pipefail

PACKAGES=(
    # build tools
    g++ cmake ninja-build pkg-config git ccache
    # Qt 5 (the board runs 5.12; the API used stays at that level)
    qtbase5-dev qtdeclarative5-dev libqt5serialport5-dev libqt5opengl5-dev
    libqt5sql5-sqlite qttools5-dev-tools
    qml-module-qtquick2 qml-module-qtquick-window2 qml-module-qtquick-layouts
    qml-module-qtquick-controls2 qml-module-qtquick-dialogs qml-module-qtquick-shapes
    qml-module-qtgraphicaleffects qml-module-qttest
    qml-module-qtqml-models2 qml-module-qt-labs-folderlistmodel
    # remote-procedure-call links
    libzeroc-ice-dev zeroc-ice-slice libbz2-dev
    # help-manual renderer (static) and what it links
    libmupdf-dev libharfbuzz-dev libfreetype-dev libjpeg-dev libopenjp2-7-dev
    libjbig2dec0-dev libgumbo-dev libmujs-dev zlib1g-dev
    # waveform plot widgets
    libqcustomplot-dev
    # interface font
    fonts-noto-cjk-extra python3-fonttools
    # benchmarks
    libbenchmark-dev
    # test peers
    socat tzdata python3-pyftpdlib dbus-daemon xvfb xauth libx11-dev
    # kernel modules: kbuild and the arm64 boot test
    linux-headers-amd64 qemu-system-arm gcc-aarch64-linux-gnu libc6-dev-arm64-cross device-tree-compiler
    busybox-static cpio
)

missing=()
for p in "${PACKAGES[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]})); then
    echo "setup-deps: installing ${missing[*]}"
    SUDO=
    [[ $(id -u) -eq 0 ]] || SUDO=sudo
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -q
    # libqt5sql5-sqlite must come without its recommends (they pull every SQL driver).
    $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
