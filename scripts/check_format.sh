#!/usr/bin/env bash
# Every C++ file keeps the one layout of .clang-format. Prints the files that
# differ from it and exits non-zero when there is one; `clang-format -i FILE`
# mends a file.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
mapfile -t files < <(find app bench catalogues link platform sim text timedata tools update tests \
  -name '*.cpp' -o -name '*.h' | sort)
clang-format --dry-run -Werror "${files[@]}"
