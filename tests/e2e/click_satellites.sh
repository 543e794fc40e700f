#!/usr/bin/env bash
# The real program on a virtual X display, used as a user keeps the satellite
# catalogue: Welcome -> Next x2 -> the satellites "Edit..." button -> "Load
# from file..." -> a CelesTrak file pasted into the file dialog -> a click on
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

click_and_see "$window" 437 415 '"Next >"'   # cabling page
click_and_see "$window" 437 415 '"Next >"'   # items page
click "$window" 527 214   # the satellites "Edit..."

satellites=$(window_ready 'Satellites Orbits') || fail "the satellites window did not appear"
click "$satellites" 455 145   # "Load from file..."
choose_file Open "$tle_file"

# The catalogue is written once the dialog has gone, in one rename.
wait_until 60 test -f "$work/run/satell.txt" || fail "no satell.txt was written"
sets=$(($(grep -c $'\r$' "$work/run/satell.txt") / 3))
expected=$(grep -c '^1 ' "$tle_file")
[ "$sets" -eq "$expected" ] || fail "satell.txt holds $sets sets, the file $expected"

click_and_see "$satellites" 240 14 'the click on the "Catalog n." column'
import -display "$DISPLAY" -window "$satellites" "$artifacts/satellites_window.png"

click "$satellites" 352 260   # "Close"
window_gone 'Satellites Orbits'
running || fail "the program ended"
echo "Loaded $sets sets; screenshot in $artifacts/satellites_window.png"
