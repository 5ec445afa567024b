# Shared helpers of the kernel module scripts (sourced, not run).
# The modules build against Debian's installed linux-headers-amd64; the boot
# test takes the arm64 kernel of the same ABI from the package archive.

KORVANTA_SRC=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# ABI of the installed headers, e.g. 6.1.0-58 (from the meta package's dependency).
kernel_abi() {
    dpkg-query -W -f='${Depends}' linux-headers-amd64 2>/dev/null |
        sed -n 's/.*linux-headers-\([0-9][0-9.]*-[0-9][0-9]*\)-amd64.*/\1/p'
}

# Debian version of those headers, e.g. 6.1.194-1.
kernel_pkg_version() {
    dpkg-query -W -f='${Version}' "linux-headers-$(kernel_abi)-amd64"
}

host_kdir() {
    echo "/usr/src/linux-headers-$(kernel_abi)-amd64"
}

# build_modules KDIR OUT ARCH SRC_DIR...
# Copies each module's sources to OUT/<name> (kbuild writes beside its
# sources), and the modules' shared headers (drivers/include) to OUT/include,
# where each Kbuild finds them as $(src)/../include, and builds each module
# there with warnings as errors. ARCH is empty for the host or "arm64" for
# the cross build. A modpost warning fails the build too.
build_modules() {
    local kdir=$1 out=$2 arch=$3
    shift 3
    local src name log
    local -a cross=()
    [[ -n $arch ]] && cross=(ARCH="$arch" CROSS_COMPILE=aarch64-linux-gnu-)
    mkdir -p "$out/include"
    find "$KORVANTA_SRC/drivers/include" -maxdepth 1 -type f -name '*.h' \
        -exec cp -p {} "$out/include/" \;
    for src in "$@"; do
        name=$(basename "$src")
        mkdir -p "$out/$name"
        find "$src" -maxdepth 1 -type f \( -name '*.c' -o -name '*.h' -o -name Kbuild \) \
            -exec cp -p {} "$out/$name/" \;
    done
    for src in "$@"; do
        name=$(basename "$src")
        log="$out/$name/build.log"
        echo "kbuild: $name (${arch:-host}) against $kdir"
        if ! make -C "$kdir" M="$out/$name" "${cross[@]}" modules >"$log" 2>&1; then
            cat "$log"
            echo "kbuild: $name failed"
            return 1
        fi
        if grep -E '^(WARNING|ERROR):|warning:' "$log"; then
            echo "kbuild: $name: warnings"
            return 1
        fi
    done
}
