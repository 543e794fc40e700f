#!/usr/bin/env bash
# The real program on a virtual X display, used as a user keeps the satellite
# catalogue: Welcome -> Next x2 -> the satellites "Edit..." button -> "Load
# from file..." -> a CelesTrak file typed into the file dialog -> a click on
# the "Catalog n." column -> "Close". Keeps screenshots of the window.
# Usage: click_satellites.sh BUILD_FOLDER ARTIFACT_FOLDER TLE_FILE
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/click_lib.sh"
tle_file=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")

# The program's stored settings stay in this run's folder.
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$work/run" "$XDG_CONFIG_HOME"

start_display
start_program "$work/run"

window=$(window_named 'Kestrion control box update') || fail "the main window did not appear"
sleep 1

click "$window" 437 415   # "Next >": cabling page
click "$window" 437 415   # "Next >": items page
click "$window" 527 214   # the satellites "Edit..."

satellites=$(window_named 'Satellites Orbits') || fail "the satellites window did not appear"
sleep 0.5
click "$satellites" 455 145   # "Load from file..."

# The file dialog: the file name field has the focus.
dialog=$(timeout 20 xdotool search --sync --onlyvisible --pid "$program" --name '.' |
  grep -v -e "^$window\$" -e "^$satellites\$" | head -n1) || fail "no file dialog"
sleep 0.5
xdotool windowfocus --sync "$dialog" type --delay 5 "$tle_file"
xdotool key Return
# The import runs before the dialog goes: a slow (sanitizer) build needs more than a second.
for _ in $(seq 200); do
  xdotool search --onlyvisible --pid "$program" --name '.' | grep -qx "$dialog" || break
  sleep 0.1
done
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
visible 'Satellites Orbits' && fail "the window did not close"
kill -0 "$program" 2>/dev/null || fail "the program ended"
echo "Loaded $sets sets; screenshot in $artifacts/satellites_window.png"
