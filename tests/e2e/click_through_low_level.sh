#!/usr/bin/env bash
# The factory road of the real program, clicked through on a virtual X
# display: a double-click on the welcome page's bottom label, the factory code,
# "Use low-level update channel" ticked, Next x4, the mount switched on (the
# controlbox-sim program, in its low-level window), "Update Now", the
# completion box -> OK. Keeps screenshots of both factory dialogs.
# Usage: click_through_low_level.sh BUILD_FOLDER ARTIFACT_FOLDER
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
  import -display "$DISPLAY" -window root "$artifacts/click_through_low_level_failure.png" 2>/dev/null || true
  [ -f "$work/demo/box.log" ] && tail -n 40 "$work/demo/box.log" >&2
  exit 1
}

# The controller's ports are fixed: a loopback address of this run's own.
address="127.$((($$ >> 8) % 200 + 20)).$(($$ % 250 + 1)).78"
bash "$here/../../scripts/make_demo.sh" "$build" "$work/demo" "$address"
export XDG_CONFIG_HOME="$work/demo/config"
# A factory code of this run's own, so that no built-in code is typed here.
factory_code=$(printf '%020d' "$(( ($$ * 7919 + RANDOM) % 100000000 ))")
cat >>"$work/demo/config/Kestrion/Updater.conf" <<EOF
[General]
factory_authorization_code=$factory_code
EOF

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"

(cd "$work/demo" && QT_QPA_PLATFORM=xcb exec "$build/app/zanterv2") >"$work/program.log" 2>&1 &
program=$!
pids+=($program)

window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Kestrion control box update$' | head -n1) ||
  fail "the main window did not appear"
sleep 1

# Positions inside the main window and the configuration dialog (their
# layouts are fixed).
click() {
  xdotool mousemove --window "$1" "$2" "$3" click 1
  sleep 0.5
}
bottom_label_x=300 bottom_label_y=368
low_level_box_x=20 low_level_box_y=95
next_x=437 next_y=415
update_now_x=300 update_now_y=196

xdotool mousemove --window "$window" $bottom_label_x $bottom_label_y click --repeat 2 --delay 100 1
auth=$(timeout 10 xdotool search --sync --onlyvisible --name '^Factory Authorization Code$' | head -n1) ||
  fail "no factory authorization dialog after the double-click"
sleep 0.5
xdotool windowfocus --sync "$auth" type --delay 20 "$factory_code"
import -display "$DISPLAY" -window root "$artifacts/factory_authorization.png"
xdotool windowfocus --sync "$auth" key Return

conf=$(timeout 10 xdotool search --sync --onlyvisible --name '^Factory Configuration$' | head -n1) ||
  fail "no factory configuration dialog after the code"
sleep 0.5
click "$conf" $low_level_box_x $low_level_box_y
import -display "$DISPLAY" -window root "$artifacts/factory_configuration.png"
xdotool windowfocus --sync "$conf" key Return
sleep 0.5

for _ in 1 2 3 4; do click "$window" $next_x $next_y; done

# The mount is switched on now: its low-level program listens for 5 s at
# power-on and again after the reboot, before the controller program starts.
"$build/sim/controlbox-sim" --root "$work/demo/box" --address "$address" --no-serial \
  --reboot-silence 500 --low-level-window 5000 --transcript "$work/demo/box.log" \
  >"$work/box.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q '^ready' "$work/box.out" && break; sleep 0.1; done
grep -q '^ready' "$work/box.out" || fail "controlbox-sim did not start: $(cat "$work/box.out")"

click "$window" $update_now_x $update_now_y

box=$(timeout 180 xdotool search --sync --onlyvisible --name '^Update completed$' | head -n1) ||
  fail "no completion box"
sleep 0.5
import -display "$DISPLAY" -window root "$artifacts/low_level_update_page.png"
xdotool windowfocus --sync "$box" key Return

for _ in $(seq 100); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
kill -0 "$program" 2>/dev/null && fail "the program did not end after the completion box"
wait "$program" || fail "the program ended with status $?"

grep -q '^version 2.15.0' "$work/demo/box/belvekem/belvekem" || fail "the new firmware is not installed"
grep -q 'low-level program entered' "$work/demo/box.log" || fail "the low-level program was not used"
grep -q 'shutdown -r now' "$work/demo/box.log" || fail "the box was not rebooted"
grep -q ':GVZ#' "$work/demo/box.log" || fail "the product tag was not asked for"
echo "Low-level update completed; screenshots in $artifacts"
