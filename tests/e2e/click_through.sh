#!/usr/bin/env bash
# The real program, clicked through as a user would on a virtual X display,
# against the controlbox-sim program: Welcome -> Next x4 -> "Update Now" ->
# the completion box -> OK. Keeps a screenshot of the update page.
# Usage: click_through.sh BUILD_FOLDER ARTIFACT_FOLDER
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
  import -display "$DISPLAY" -window root "$artifacts/click_through_failure.png" 2>/dev/null || true
  [ -f "$work/demo/box.log" ] && tail -n 40 "$work/demo/box.log" >&2
  [ -s "$work/program.log" ] && tail -n 60 "$work/program.log" >&2
  exit 1
}

# The controller's ports are fixed: a loopback address of this run's own.
address="127.$((($$ >> 8) % 200 + 20)).$(($$ % 250 + 1)).77"
bash "$here/../../scripts/make_demo.sh" "$build" "$work/demo" "$address"
export XDG_CONFIG_HOME="$work/demo/config"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"

"$build/sim/controlbox-sim" --root "$work/demo/box" --address "$address" --no-serial \
  --reboot-silence 500 --transcript "$work/demo/box.log" >"$work/box.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q '^ready' "$work/box.out" && break; sleep 0.1; done
grep -q '^ready' "$work/box.out" || fail "controlbox-sim did not start: $(cat "$work/box.out")"

(cd "$work/demo" && QT_QPA_PLATFORM=xcb exec "$build/app/zanterv2") >"$work/program.log" 2>&1 &
program=$!
pids+=($program)

window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Kestrion control box update$' | head -n1) ||
  fail "the main window did not appear"
sleep 1
# The title a window manager shows is the window's own caption, nothing added.
title() { xprop -id "$1" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'; }
[ "$(title "$window")" = "Kestrion control box update" ] ||
  fail "the main window's title reads \"$(title "$window")\""

# Positions inside the main window (its layout is fixed).
click() {
  xdotool mousemove --window "$window" "$1" "$2" click 1
  sleep 0.5
}
next_x=437 next_y=415
for _ in 1 2 3 4; do click $next_x $next_y; done
import -display "$DISPLAY" -window "$window" "$artifacts/update_page_before.png"
click 300 196   # "Update Now"

box=$(timeout 120 xdotool search --sync --onlyvisible --name '^Update completed$' | head -n1) ||
  fail "no completion box"
sleep 0.5
[ "$(title "$box")" = "Update completed" ] || fail "the completion box's title reads \"$(title "$box")\""
import -display "$DISPLAY" -window root "$artifacts/update_page.png"
xdotool windowfocus --sync "$box" key Return

for _ in $(seq 100); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
kill -0 "$program" 2>/dev/null && fail "the program did not end after the completion box"
wait "$program" || fail "the program ended with status $?"

grep -q '^version 2.15.0' "$work/demo/box/belvekem/belvekem" || fail "the new firmware is not installed"
grep -q 'reboot' "$work/demo/box.log" || fail "the box was not rebooted"
echo "Update completed; screenshot in $artifacts/update_page.png"
