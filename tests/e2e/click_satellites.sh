#!/usr/bin/env bash
# The real program on a virtual X display, used as a user keeps the satellite
# catalogue: Welcome -> Next x2 -> the satellites "Edit..." button -> "Load
# from file..." -> a CelesTrak file typed into the file dialog -> a click on
# the "Catalog n." column -> "Close". Keeps screenshots of the window.
# Usage: click_satellites.sh BUILD_FOLDER ARTIFACT_FOLDER TLE_FILE
set -euo pipefail
build=$(cd "$1" && pwd)
artifacts=$2
tle_file=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
mkdir -p "$artifacts"

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  import -display "$DISPLAY" -window root "$artifacts/click_satellites_failure.png" 2>/dev/null || true
  [ -f "$work/program.log" ] && tail -n 20 "$work/program.log" >&2
  exit 1
}

# The program's stored settings stay in this run's folder.
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$work/run" "$XDG_CONFIG_HOME"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"

(cd "$work/run" && QT_QPA_PLATFORM=xcb exec "$build/app/zanterv2") >"$work/program.log" 2>&1 &
program=$!
pids+=($program)

window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Kestrion control box update$' | head -n1) ||
  fail "the main window did not appear"
sleep 1

# Positions inside a window whose layout is fixed.
click() {
  xdotool mousemove --window "$1" "$2" "$3" click 1
  sleep 0.5
}
click "$window" 437 415   # "Next >": cabling page
click "$window" 437 415   # "Next >": items page
click "$window" 527 214   # the satellites "Edit..."

satellites=$(timeout 20 xdotool search --sync --onlyvisible --name '^Satellites Orbits$' | head -n1) ||
  fail "the satellites window did not appear"
sleep 0.5
click "$satellites" 455 145   # "Load from file..."

# The file dialog: the file name field has the focus.
dialog=$(timeout 20 xdotool search --sync --onlyvisible --pid "$program" --name '.' |
  grep -v -e "^$window\$" -e "^$satellites\$" | head -n1) || fail "no file dialog"
sleep 0.5
xdotool windowfocus --sync "$dialog" type --delay 5 "$tle_file"
xdotool key Return
sleep 1
xdotool search --onlyvisible --pid "$program" --name '.' | grep -qx "$dialog" &&
  fail "the file dialog is still open"

[ -f "$work/run/satell.txt" ] || fail "no satell.txt was written"
sets=$(($(grep -c $'\r$' "$work/run/satell.txt") / 3))
expected=$(grep -c '^1 ' "$tle_file")
[ "$sets" -eq "$expected" ] || fail "satell.txt holds $sets sets, the file $expected"

import -display "$DISPLAY" -window "$satellites" "$work/by_name.png"
click "$satellites" 240 14   # the "Catalog n." column
import -display "$DISPLAY" -window "$satellites" "$artifacts/satellites_window.png"
cmp -s "$work/by_name.png" "$artifacts/satellites_window.png" && fail "the column click changed nothing"

click "$satellites" 352 260   # "Close"
sleep 0.5
xdotool search --onlyvisible --name '^Satellites Orbits$' >/dev/null && fail "the window did not close"
kill -0 "$program" 2>/dev/null || fail "the program ended"
echo "Loaded $sets sets; screenshot in $artifacts/satellites_window.png"
