#!/usr/bin/env bash
# Builds the kernel modules against the installed Debian headers (amd64) with
# warnings as errors. Usage: kernel-build.sh [OUT_DIR]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/kernel-lib.sh"

OUT=${1:-$KORVANTA_SRC/build/drivers-kbuild}
KDIR=$(host_kdir)
if [[ ! -f $KDIR/Makefile ]]; then
    echo "kernel-build: no kernel headers at $KDIR (scripts/setup-deps.sh installs them)"
    exit 1
fi

mods=("$KORVANTA_SRC/drivers/mainboard")
[[ -f $KORVANTA_SRC/drivers/T836_4g/Kbuild ]] && mods+=("$KORVANTA_SRC/drivers/T836_4g")
build_modules "$KDIR" "$OUT" "" "${mods[@]}"
for m in "${mods[@]}"; do
    ko=$(find "$OUT/$(basename "$m")" -maxdepth 1 -name '*.ko' | head -n1)
    [[ -n $ko ]] || { echo "kernel-build: no module built for $m"; exit 1; }
    echo "kernel-build: built $ko"
done

# The module information the system expects of each module.
modinfo_has() {
    local ko=$1 entry
    shift
    for entry in "$@"; do
        if ! objcopy -O binary -j .modinfo "$ko" /dev/stdout | tr '\0' '\n' | grep -qxF "$entry"; then
            echo "kernel-build: $(basename "$ko") lacks module information \"$entry\""
            return 1
        fi
    done
}
modinfo_has "$OUT/mainboard/mainboard.ko" name=mainboard license=GPL \
    "description=rockchip GPIO driver" alias=platform:rockchip-gpio
if [[ -f $OUT/T836_4g/T836_4g.ko ]]; then
    modinfo_has "$OUT/T836_4g/T836_4g.ko" name=T836_4g license=GPL \
        "description=Rockchip T836 4G GPIO driver with sysfs (show/store as func)" \
        "alias=of:N*T*Crockchip,t836-4g" "alias=of:N*T*Crockchip,t836-4gC*"
fi
echo "kernel-build: ok"
