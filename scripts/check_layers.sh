#!/usr/bin/env bash
# The layers' arrows point down only: a unit includes its own layer's headers
# and those of the layers below it, never one above. Prints every include that
# breaks this and exits non-zero when there is one.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

# Each layer, and the layers its code may include besides its own.
declare -A below=(
  [platform]=""
  [text]=""
  [link]="platform"
  [catalogues]="text platform"
  [timedata]="text platform"
  [update]="catalogues timedata link text platform"
  [sim]="platform"
)

status=0
for layer in "${!below[@]}"; do
  allowed="$layer ${below[$layer]}"
  while IFS= read -r hit; do
    target=${hit#*#include \"}
    target=${target%%/*}
    [ -d "$target" ] || continue  # a generated or Qt header, not a layer
    case " $allowed " in
      *" $target "*) ;;
      *) echo "layer $layer includes $target: $hit"; status=1 ;;
    esac
  done < <(grep -rn --include='*.h' --include='*.cpp' -E '^#include "[a-z_]+/' "$layer" || true)
done
# Nothing below the update layer includes a window's generated form.
if grep -rn --include='*.h' --include='*.cpp' '#include "ui_' platform text link sim; then
  echo "a window header is included below the update layer"
  status=1
fi
exit $status
