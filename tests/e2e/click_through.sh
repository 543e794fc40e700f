#!/usr/bin/env bash
# The real program, clicked through as a user would on a virtual X display,
# against the controlbox-sim program: Welcome -> Next x4 -> "Update Now" ->
# the completion box -> OK. Keeps a screenshot of the update page.
# Usage: click_through.sh BUILD_FOLDER ARTIFACT_FOLDER
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/click_lib.sh"

address=$(own_address 77)
bash "$here/../../scripts/make_demo.sh" "$build" "$work/demo" "$address"
export XDG_CONFIG_HOME="$work/demo/config"

start_display
start_controller --root "$work/demo/box" --address "$address" --no-serial \
  --reboot-silence 500 --transcript "$work/demo/box.log"
start_program "$work/demo"

window=$(window_named 'Kestrion control box update') || fail "the main window did not appear"
[ "$(title "$window")" = "Kestrion control box update" ] ||
  fail "the main window's title reads \"$(title "$window")\""

next_x=437 next_y=415
for _ in 1 2 3 4; do click_and_see "$window" $next_x $next_y '"Next >"'; done
import -display "$DISPLAY" -window "$window" "$artifacts/update_page_before.png"
click "$window" 300 196   # "Update Now"

box=$(window_ready 'Update completed' 180) || fail "no completion box"
[ "$(title "$box")" = "Update completed" ] || fail "the completion box's title reads \"$(title "$box")\""
import -display "$DISPLAY" -window root "$artifacts/update_page.png"
press "$box" Return

program_ended "after the completion box"

grep -q '^version 2.15.0' "$work/demo/box/belvekem/belvekem" || fail "the new firmware is not installed"
grep -q 'reboot' "$work/demo/box.log" || fail "the box was not rebooted"
echo "Update completed; screenshot in $artifacts/update_page.png"
