#!/usr/bin/env bash
# Checks that the code stands on its floors: a file of src/, common/ or lib/
# includes only headers of its own floor or lower ones, and no file of src/
# or common/ is over 1000 lines. Prints every offence and fails if there is
# one.
set -euo pipefail
cd "$(dirname "$0")/.."

max_lines=1000

# The floor of a file, from the ground up; nothing for a file on none.
floor_of() {
    case "$1" in
    src/platform/* | src/ftp/* | lib/*) echo 0 ;;
    # The loose headers of src/ that lower floors use depend only on src/platform.
    common/* | src/GlobalConst.h | src/Globals.* | src/ModelBase.* | src/ArgsSetting.*) echo 1 ;;
    src/data/* | src/protocol/* | src/save/*) echo 2 ;;
    src/model/* | src/wave/*) echo 3 ;;
    src/control/* | src/rpc/* | src/view/*) echo 4 ;;
    src/AppControls.* | src/Startup.* | src/ExitSteps.* | src/main.cpp | src/MessageLog.*) echo 5 ;;
    esac
}

# Where the build looks for a quoted include after the including file's own
# folder (the include directories of korvanta_core and of the link libraries).
include_dirs=(src common lib/IceConnLib lib/IceKespLib lib/IceLinkUtil)

# The header a quoted include of `file` names, as a path from the top;
# nothing for a header outside the tree (system, Qt, generated).
resolve() {
    local file=$1 header=$2 dir
    for dir in "${file%/*}" "${include_dirs[@]}"; do
        if [[ -f $dir/$header ]]; then
            echo "$dir/$header"
            return
        fi
    done
}

failed=0
files=$(find src common lib -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) | sort)

for file in $files; do
    floor=$(floor_of "$file")
    if [[ -z $floor ]]; then
        echo "$file: on no floor (add it to scripts/check-floors.sh)"
        failed=1
        continue
    fi
    if [[ $file != lib/* ]]; then
        lines=$(wc -l <"$file")
        if ((lines > max_lines)); then
            echo "$file: $lines lines (over $max_lines)"
            failed=1
        fi
    fi
    while IFS=: read -r line text; do
        [[ $text =~ \"([^\"]+)\" ]] || continue
        target=$(resolve "$file" "${BASH_REMATCH[1]}")
        [[ -n $target ]] || continue
        target_floor=$(floor_of "$target")
        if [[ -z $target_floor || $target_floor -gt $floor ]]; then
            echo "$file:$line: $text (floor $floor includes floor ${target_floor:-none})"
            failed=1
        fi
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
done

exit $failed
