#!/usr/bin/env bash
# The layers' arrows point down only: nothing in timedata/, catalogues/, link/
# or platform/ includes a header of update/ or app/. The text helpers still
# live in update/ and are shared by every layer, so they are the one header
# allowed.
# Usage: layers_test.sh SOURCE_FOLDER
set -euo pipefail
cd "$1"
found=$(grep -rnE '#include "(update|app)/' timedata catalogues link platform |
  grep -v '#include "update/text_helpers.h"' || true)
if [ -n "$found" ]; then
  echo "FAIL: a lower layer includes a header from above it:" >&2
  echo "$found" >&2
  exit 1
fi
echo "layers: every include points down"
