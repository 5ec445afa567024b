#!/usr/bin/env bash
# Builds and runs every benchmark (bench/) and prints one table.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"

printf '%-40s %14s %14s\n' "benchmark" "time/iter" "items/s"
for b in $(find build/bench -maxdepth 2 -type f -name 'bench_*' -perm -u+x | sort); do
    "$b" --benchmark_format=csv 2>/dev/null |
        awk -F, 'NR > 1 && $1 !~ /^name/ {
            gsub(/"/, "", $1)
            printf "%-40s %11.1f %s %14s\n", $1, $3, $5, ($8 == "" ? "-" : $8)
        }'
done
