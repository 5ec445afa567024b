#!/usr/bin/env bash
# Boot test of the kernel modules: cross-builds them for arm64 against
# Debian's arm64 headers of the installed ABI, boots Debian's arm64 kernel of
# that ABI in qemu-system-aarch64 -machine virt with a device tree that adds
# the board's nodes (wired to a test-only GPIO chip), and runs the guest test
# program in a busybox initramfs, once per scenario.
#
# Usage: kernel-boot.sh [BUILD_DIR [SCENARIO...]]
# The kernel, headers and busybox packages are downloaded once with
# apt-get download (a private apt state for arm64, never installed) and kept
# under BUILD_DIR/cache, so later runs do not fetch them again.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/kernel-lib.sh"

BUILD=${1:-$KORVANTA_SRC/build/drivers-boot}
shift || true
SCENARIOS=("$@")
[[ ${#SCENARIOS[@]} -gt 0 ]] || SCENARIOS=(main no_int5 no_out2 panel modem modem_no_p3v9)
QEMU_TIMEOUT=${KORVANTA_QEMU_TIMEOUT:-180}

ABI=$(kernel_abi)
VER=$(kernel_pkg_version)
if [[ -z $ABI || -z $VER ]]; then
    echo "kernel-boot: linux-headers-amd64 is not installed (scripts/setup-deps.sh)"
    exit 1
fi
KREL=$ABI-arm64
mkdir -p "$BUILD"
BUILD=$(cd "$BUILD" && pwd)
CACHE=$BUILD/cache/$VER
ROOT=$CACHE/root
KDIR=$ROOT/usr/src/linux-headers-$KREL

fetch_packages() {
    local apt=$CACHE/apt
    mkdir -p "$apt/state/lists/partial" "$apt/cache/archives/partial" "$CACHE/debs"
    touch "$apt/state/status"
    local -a opts=(
        -q
        -o "Dir::State=$apt/state" -o "Dir::State::status=$apt/state/status"
        -o "Dir::Cache=$apt/cache"
        -o APT::Architecture=arm64 -o APT::Architectures::=arm64
        -o APT::Sandbox::User=root
    )
    echo "kernel-boot: fetching the arm64 kernel $KREL ($VER)"
    # A source that cannot be reached only warns; the download below decides.
    apt-get "${opts[@]}" update >"$CACHE/apt-update.log" 2>&1 || true
    (cd "$CACHE/debs" &&
        apt-get "${opts[@]}" download "linux-image-$KREL-unsigned=$VER" \
            "linux-headers-$KREL=$VER" busybox-static) || {
        cat "$CACHE/apt-update.log"
        echo "kernel-boot: cannot download the arm64 kernel packages"
        exit 1
    }
}

unpack_packages() {
    rm -rf "$ROOT"
    mkdir -p "$ROOT"
    local deb
    for deb in "$CACHE"/debs/*.deb; do
        dpkg-deb -x "$deb" "$ROOT"
    done
    # The headers point at the host's kbuild tools by relative links; the
    # host's own (amd64) linux-kbuild of the same version is what a cross
    # build runs.
    local link target
    for link in scripts tools; do
        [[ -L $KDIR/$link ]] || continue
        target=$(readlink "$KDIR/$link")
        ln -sfn "/usr/${target#../../}" "$KDIR/$link"
    done
    touch "$CACHE/.unpacked"
}

if ! ls "$CACHE"/debs/linux-image-*.deb "$CACHE"/debs/linux-headers-*.deb \
        "$CACHE"/debs/busybox-static_*.deb >/dev/null 2>&1; then
    fetch_packages
    rm -f "$CACHE/.unpacked"
fi
[[ -f $CACHE/.unpacked ]] || unpack_packages

IMAGE=$ROOT/boot/vmlinuz-$KREL
for need in "$IMAGE" "$KDIR/Makefile" "$ROOT/bin/busybox"; do
    [[ -e $need ]] || { echo "kernel-boot: $need missing after unpacking"; exit 1; }
done

# Modules and the test-only GPIO chip, cross-built.
OUT=$BUILD/arm64
mods=("$KORVANTA_SRC/drivers/mainboard")
[[ -f $KORVANTA_SRC/drivers/T836_4g/Kbuild ]] && mods+=("$KORVANTA_SRC/drivers/T836_4g")
mods+=("$KORVANTA_SRC/drivers/test/fakegpio")
build_modules "$KDIR" "$OUT" arm64 "${mods[@]}"

# The guest's test program, static.
GUEST=$KORVANTA_SRC/drivers/test/guest
aarch64-linux-gnu-gcc -static -O2 -Wall -Wextra -Werror -pthread -I "$KORVANTA_SRC/drivers/mainboard" \
    -o "$BUILD/guest_test" "$GUEST"/*.c

# Initramfs: busybox, init, the test program, the modules.
IRD=$BUILD/initramfs
rm -rf "$IRD"
mkdir -p "$IRD"/{bin,dev,proc,sys,modules}
cp "$ROOT/bin/busybox" "$IRD/bin/busybox"
ln -s busybox "$IRD/bin/sh"
cp "$GUEST/init" "$IRD/init"
chmod 755 "$IRD/init"
cp "$BUILD/guest_test" "$IRD/guest_test"
find "$OUT" -name '*.ko' -exec cp {} "$IRD/modules/" \;
evdev=$(find "$ROOT/lib/modules/$KREL" -name 'evdev.ko*' | head -n1)
[[ -n $evdev ]] && cp "$evdev" "$IRD/modules/"
(cd "$IRD" && find . | cpio -o -H newc --quiet | gzip -1) >"$BUILD/initramfs.cpio.gz"

QEMU=(qemu-system-aarch64 -machine virt -cpu cortex-a57 -smp 2 -m 512
      -nographic -no-reboot -net none)

# The emulated machine's own device tree, plus the board's nodes.
"${QEMU[@]}" -machine dumpdtb="$BUILD/virt.dtb" >/dev/null 2>&1
dtc -q -I dtb -O dts -o "$BUILD/virt.dts" "$BUILD/virt.dtb"

# One guest boot; prints its verdict and returns non-zero when it failed.
# A passing boot prints only its summary, a failing one its whole log, so
# the failure stays in the tail of a long test log.
boot_scenario() {
    local s=$1 log=$BUILD/$1.log rc=0 summary verdict=
    timeout -k 5 "$QEMU_TIMEOUT" "${QEMU[@]}" -kernel "$IMAGE" \
        -initrd "$BUILD/initramfs.cpio.gz" -dtb "$BUILD/$s.dtb" \
        -append "console=ttyAMA0 panic=-1 loglevel=1 scenario=$s" \
        </dev/null >"$log.raw" 2>&1 || rc=$?
    tr -d '\r' <"$log.raw" >"$log"
    summary=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$log" | tail -n1 || true)
    if [[ $rc -eq 124 || $rc -eq 137 ]]; then
        verdict="timed out after ${QEMU_TIMEOUT}s"
    elif [[ -z $summary ]]; then
        verdict="ended without results"
    elif ! [[ $summary =~ ^[1-9][0-9]*\ passed,\ 0\ failed$ ]] || grep -q '^FAIL' "$log"; then
        verdict="failed ($summary)"
    fi
    if [[ -z $verdict ]]; then
        echo "kernel-boot: scenario $s ok ($summary)"
        return 0
    fi
    sed 's/^/    /' "$log"
    echo "kernel-boot: scenario $s $verdict"
    VERDICTS+=("scenario $s $verdict")
    while IFS= read -r line; do VERDICTS+=("  $line"); done < <(grep '^FAIL' "$log" || true)
    return 1
}

VERDICTS=()
failed=0
for s in "${SCENARIOS[@]}"; do
    frag=$KORVANTA_SRC/drivers/test/dts/$s.dtsi
    [[ -f $frag ]] || { echo "kernel-boot: no device tree for scenario $s"; failed=1; continue; }
    cat "$BUILD/virt.dts" "$KORVANTA_SRC/drivers/test/dts/fake_gpio.dtsi" "$frag" >"$BUILD/$s.dts"
    dtc -q -i "$KORVANTA_SRC/drivers/test/dts" -I dts -O dtb -o "$BUILD/$s.dtb" "$BUILD/$s.dts"

    echo "kernel-boot: scenario $s"
    boot_scenario "$s" && continue
    # Some checks measure time inside a fully emulated guest, which a host
    # busy with other tests can stretch; a second boot tells a starved
    # host from a fault, and both verdicts stay in the log.
    echo "kernel-boot: scenario $s once more"
    boot_scenario "$s" || failed=1
done
# Every failed boot once more at the very end, where a cut log still shows it.
for v in "${VERDICTS[@]}"; do echo "kernel-boot: $v"; done
exit $failed
