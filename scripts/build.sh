#!/usr/bin/env bash
# Configures and builds into build/, or into the folder given, with any
# further CMake options given after it; after --target, only the targets
# named (and what they need) are built, otherwise everything.
# Usage: build.sh [FOLDER [CMAKE_OPTION...]] [--target TARGET...]
# A new folder is built with Ninja, which keeps every core busy across
# targets; a folder configured before keeps the generator it has.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
folder=build
if [ $# -gt 0 ] && [ "$1" != --target ]; then
  folder=$1
  shift
fi
options=()
while [ $# -gt 0 ] && [ "$1" != --target ]; do
  options+=("$1")
  shift
done
targets=("$@")
folder="$root/$folder"
generator=()
[ -f "$folder/CMakeCache.txt" ] || generator=(-G Ninja)
cmake -S "$root" -B "$folder" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
cmake --build "$folder" --parallel "$(nproc)" "${targets[@]}"
