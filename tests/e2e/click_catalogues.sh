#!/usr/bin/env bash
# The real program on a virtual X display, as a user keeps the comet and
# asteroid catalogues: items page -> "Edit..." of comets -> Add -> a name ->
# OK -> Close, then the same for asteroids. Keeps a screenshot of each window
# and dialog, and checks that "comet.dat" and "asteroid.dat" hold the records.
# Usage: click_catalogues.sh BUILD_FOLDER ARTIFACT_FOLDER
set -euo pipefail
build=$(cd "$1" && pwd)
artifacts=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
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
  import -display "$DISPLAY" -window root "$artifacts/click_catalogues_failure.png" 2>/dev/null || true
  [ -f "$work/program.log" ] && tail -n 40 "$work/program.log" >&2
  exit 1
}

# No controller is needed: the demo folder only gives the program its package
# and private settings.
bash "$here/../../scripts/make_demo.sh" "$build" "$work/demo" 127.0.0.1 >/dev/null
export XDG_CONFIG_HOME="$work/demo/config"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"

(cd "$work/demo" && QT_QPA_PLATFORM=xcb exec "$build/app/zanterv2") >"$work/program.log" 2>&1 &
program=$!
pids+=($program)

main=$(timeout 20 xdotool search --sync --onlyvisible --name '^Kestrion control box update$' | head -n1) ||
  fail "the main window did not appear"
sleep 1

# Clicks at a position inside a window (the layouts are fixed).
click() {
  xdotool mousemove --window "$1" "$2" "$3" click 1
  sleep 0.5
}
shot() { import -display "$DISPLAY" -window root "$artifacts/$1.png"; }
appears() {
  timeout 10 xdotool search --sync --onlyvisible --name "^$1\$" | head -n1 || fail "\"$1\" did not appear"
}
gone() {
  for _ in $(seq 50); do xdotool search --onlyvisible --name "^$1\$" >/dev/null || return 0; sleep 0.1; done
  fail "\"$1\" did not close"
}

click "$main" 437 415   # "Next >": cabling page
click "$main" 437 415   # "Next >": items page
shot catalogues_items_page

# One catalogue: its "Edit..." button on the items page, Add, a name in the
# dialog's first box, OK, then Close.
keep_one() {
  local edit_y=$1 window_title=$2 dialog_title=$3 name=$4 shot_name=$5
  click "$main" 525 "$edit_y"
  local window
  window=$(appears "$window_title")
  sleep 0.5
  shot "${shot_name}_window"
  click "$window" 333 50   # "Add"
  local dialog
  dialog=$(appears "$dialog_title")
  sleep 0.5
  xdotool windowfocus --sync "$dialog"
  xdotool type --delay 20 "$name"
  sleep 0.3
  shot "${shot_name}_dialog"
  xdotool key Return      # OK, the default button
  gone "$dialog_title"
  sleep 0.5
  shot "${shot_name}_window_after_add"
  click "$window" 333 319  # "Close"
  gone "$window_title"
}
keep_one 117 "Comet Orbits" "Comet Orbit" "C/2025 X1 (Xvfb)" comets
keep_one 165 "Asteroid Orbits" "Asteroid Orbit" "Xvfbia" asteroids
shot catalogues_items_page_after

kill -0 "$program" 2>/dev/null || fail "the program ended"
grep -qa 'C/2025 X1 (Xvfb)' "$work/demo/comet.dat" || fail "comet.dat does not hold the new comet"
grep -qa 'Xvfbia' "$work/demo/asteroid.dat" || fail "asteroid.dat does not hold the new asteroid"
echo "Both catalogues kept; screenshots in $artifacts"
