#!/usr/bin/env bash
# Installs every Debian 12 package korvanta needs to build, run and test.
# This is the one place that lists system packages. Idempotent: when all are
# present it only asks dpkg-query and returns.
set -euo pipefail

# A minimal Debian 12 (debootstrap --variant=minbase) has the essential tools
# only: coreutils, findutils, grep, sed, gzip, tar, dpkg, apt, util-linux
# (getopt, mcookie for xvfb-run, flock) and the shells. Every other program
# the build, the scripts and the tests call is named here, in two groups:
# what configuring and building needs, and what only running the tests
# needs. `setup-deps.sh build` installs the first group only (so that
# scripts/test.sh can build while the second one installs); without an
# argument both are installed.
BUILD_PACKAGES=(
    # build tools
    g++ make binutils cmake ninja-build pkg-config ccache python3
    # Qt 5 (the board runs 5.12; the API used stays at that level)
    qtbase5-dev qtdeclarative5-dev libqt5serialport5-dev libqt5opengl5-dev
    qttools5-dev-tools
    # remote-procedure-call links
    libzeroc-ice-dev zeroc-ice-slice libbz2-dev
    # the key check of remote JSON documents (header only)
    nlohmann-json3-dev
    # help-manual renderer (static) and what it links
    libmupdf-dev libharfbuzz-dev libfreetype-dev libjpeg-dev libopenjp2-7-dev
    libjbig2dec0-dev libgumbo-dev libmujs-dev zlib1g-dev
    # waveform plot widgets
    libqcustomplot-dev
    # interface font
    fonts-noto-cjk-extra python3-fonttools
    # benchmarks
    libbenchmark-dev
    # the tests that watch the real program's windows
    libx11-dev
)
TEST_PACKAGES=(
    # what the program loads at run time: the SQL driver and the QML modules
    libqt5sql5-sqlite
    qml-module-qtquick2 qml-module-qtquick-window2 qml-module-qtquick-layouts
    qml-module-qtquick-controls2 qml-module-qtquick-dialogs qml-module-qtquick-shapes
    qml-module-qtgraphicaleffects qml-module-qttest
    qml-module-qtqml-models2 qml-module-qt-labs-folderlistmodel
    # the sanitizer build and the fuzz targets (libFuzzer, ASan, UBSan)
    clang libclang-rt-14-dev
    # test peers: pty pairs, FTP server, private bus (dbus-daemon, dbus-send), X server,
    # the time zones the clock tests set
    socat python3-pyftpdlib dbus-daemon dbus-bin xvfb xauth tzdata
    # kernel modules: kbuild (make, objcopy) and the arm64 boot test
    # (qemu-system-aarch64, dtc, the initramfs packed with cpio)
    linux-headers-amd64 qemu-system-arm gcc-aarch64-linux-gnu libc6-dev-arm64-cross device-tree-compiler
    busybox-static cpio
)
PACKAGES=("${BUILD_PACKAGES[@]}")
case "${1:-all}" in
build) ;;
all) PACKAGES+=("${TEST_PACKAGES[@]}") ;;
*)
    echo "usage: setup-deps.sh [build]" >&2
    exit 2
    ;;
esac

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
    # No recommends (libqt5sql5-sqlite's alone pull every SQL driver), and no
    # documentation: nothing here reads it, and unpacking it is much of the time.
    opts=(-y -q --no-install-recommends
        -o "Dpkg::Options::=--path-exclude=/usr/share/doc/*"
        -o "Dpkg::Options::=--path-include=/usr/share/doc/*/copyright"
        -o "Dpkg::Options::=--path-exclude=/usr/share/man/*"
        -o "Dpkg::Options::=--path-exclude=/usr/share/info/*")
    # A throw-away CI machine need not sync every file dpkg writes.
    [[ "${CI:-}" == true ]] && opts+=(-o "Dpkg::Options::=--force-unsafe-io")
    $SUDO apt-get install "${opts[@]}" "${missing[@]}"
fi
