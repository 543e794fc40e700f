#!/usr/bin/env bash
# Configures and builds everything into build/, or into the folder given,
# with any further CMake options given after it.
# A new folder is built with Ninja, which keeps every core busy across
# targets; a folder configured before keeps the generator it has.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
folder="$root/${1:-build}"
shift $(($# > 0 ? 1 : 0))
generator=()
[ -f "$folder/CMakeCache.txt" ] || generator=(-G Ninja)
cmake -S "$root" -B "$folder" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$folder" --parallel "$(nproc)"
