#!/usr/bin/env bash
# Installs what is missing, builds, and starts a try-out of a whole update:
# a stand-in control box with older firmware on 127.0.0.1, and the program in
# a demo folder whose package holds newer firmware, with the LAN connection to
# the box chosen. The stand-in stops when the program ends.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/setup.sh"
# The try-out needs the program, the stand-in and the package tool only.
bash "$root/scripts/build.sh" --target zanterv2 controlbox-sim zanter-package

address=127.0.0.1
demo="$root/build/demo"
bash "$root/scripts/make_demo.sh" "$root/build" "$demo" "$address"
export XDG_CONFIG_HOME="$demo/config"

"$root/build/sim/controlbox-sim" --root "$demo/box" --address "$address" --no-serial \
  --transcript "$demo/box.log" >"$demo/box.out" 2>&1 &
box=$!
trap 'kill "$box" 2>/dev/null || true; wait "$box" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  grep -q '^ready' "$demo/box.out" 2>/dev/null && break
  kill -0 "$box" 2>/dev/null || { cat "$demo/box.out" >&2; exit 1; }
  sleep 0.1
done
echo "Stand-in control box on $address (files in $demo/box, transcript in $demo/box.log)."

cd "$demo"
"$root/build/app/zanterv2"
