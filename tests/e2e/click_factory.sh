#!/usr/bin/env bash
# The technician's road of the real program on a virtual X display, against
# the controlbox-sim program: a double-click on the welcome page's bottom
# label, a wrong code and then the factory code, "Use low-level update channel"
# and "Reset to factory default configuration" ticked, the mount model chosen,
# OK, Next x4, the mount switched on (its low-level program listening),
# "Update Now", the completion box -> OK. Checks the files that arrive in the
# box and what it received; keeps screenshots of both dialogs and of the end.
# Usage: click_factory.sh BUILD_FOLDER ARTIFACT_FOLDER
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/click_lib.sh"

address=$(own_address 78)
bash "$here/../../scripts/make_demo.sh" "$build" "$work/demo" "$address"
export XDG_CONFIG_HOME="$work/demo/config"
# A factory code of this run's own, so that the script types no built-in code.
code=$(printf '%020d' "$(( ($$ * 7919 + RANDOM) % 100000000 ))")
printf '[General]\nfactory_authorization_code=%s\n' "$code" >>"$work/demo/config/Kestrion/Updater.conf"

# The demo package again, with the factory configuration of one mount model
# in its install list.
fw="$work/demo/firmware"
printf 'mount=BelvekKOR-Q7\n' >"$fw/conf_belvekkor_q7.conf"
printf 'conf_belvekkor_q7.conf,/belvekem/conf_belvekkor_q7.conf,%s\r\n' \
  "$(md5sum "$fw/conf_belvekkor_q7.conf" | cut -d' ' -f1)" >>"$fw/filelist.txt"
entries=()
for f in "$fw"/*; do entries+=("$(basename "$f")=$f"); done
"$build/tools/zanter-package" -o "$work/demo/data.dat" "${entries[@]}"

start_display
start_program "$work/demo"

window=$(window_named 'Kestrion control box update') || fail "the main window did not appear"

# The bottom label of the welcome page, which shows no text.
xdotool mousemove --window "$window" 392 326 click --repeat 2 --delay 100 1
authorization=$(window_ready 'Factory Authorization Code') ||
  fail "no authorization dialog after the double-click"
[ "$(title "$authorization")" = "Factory Authorization Code" ] ||
  fail "the authorization dialog's title reads \"$(title "$authorization")\""

# A wrong code: the dialog says so in place and stays.
type_into "$authorization" "${code:0:19}$(((${code:19} + 1) % 10))"
before=$(picture "$authorization")
press "$authorization" Return
wait_until 60 shows_other_than "$authorization" "$before" || fail "a wrong code changed nothing"
visible 'Factory Authorization Code' || fail "a wrong code closed the authorization dialog"
visible 'Factory Configuration' && fail "a wrong code opened the configuration dialog"
# The message of the wrong try, and the right code typed (never shown).
type_into "$authorization" "$code"
import -display "$DISPLAY" -window "$authorization" "$artifacts/factory_authorization.png"
press "$authorization" Return

configuration=$(window_ready 'Factory Configuration') ||
  fail "no configuration dialog after the factory code"
[ "$(title "$configuration")" = "Factory Configuration" ] ||
  fail "the configuration dialog's title reads \"$(title "$configuration")\""
visible 'Factory Authorization Code' && fail "the authorization dialog is still open"

click_and_see "$configuration" 90 96 '"Use low-level update channel"'
click_and_see "$configuration" 90 124 '"Reset to factory default configuration"'
click "$configuration" 210 183  # the configuration box: its list opens
popup_shown "from the configuration box"
xdotool key Escape              # closes the list only
popup_gone "on Escape"
visible 'Factory Configuration' || fail "Escape in the list closed the configuration dialog"
click "$configuration" 210 183
popup_shown "from the configuration box"
# The list opens over the box: its only line, "BelvekKOR-Q7", is where the box
# was. The list takes no click in the first double-click time (400 ms) after it
# opens, lest the release of the press that opened it choose a line: a second
# after it is seen open, that time has passed whatever the machine's speed.
sleep 1
click "$configuration" 210 183
popup_gone "on a click on its line"
import -display "$DISPLAY" -window root "$artifacts/factory_configuration.png"
click "$configuration" 265 231  # "OK"
window_gone 'Factory Configuration'
running || fail "the program ended"

# The wizard is still on the welcome page: on to the update page.
for _ in 1 2 3 4; do click_and_see "$window" 437 415 '"Next >"'; done

# The mount is switched on now: its low-level program listens for 5 s at
# power-on and again after the reboot, before the controller program starts.
start_controller --root "$work/demo/box" --address "$address" --no-serial \
  --reboot-silence 500 --low-level-window 5000 --transcript "$work/demo/box.log"

click "$window" 300 196  # "Update Now"

box=$(window_ready 'Update completed' 180) || fail "no completion box"
[ "$(title "$box")" = "Update completed" ] || fail "the completion box's title reads \"$(title "$box")\""
import -display "$DISPLAY" -window root "$artifacts/factory_update_completed.png"
press "$box" Return

program_ended "after the completion box"

# What arrived: the new controller program in place of the old, and the mount
# model's factory configuration.
root="$work/demo/box"
grep -q '^version 2.15.0' "$root/belvekem/belvekem" || fail "the new firmware is not in place"
cmp -s "$root/belvekem/belvekem.md5" "$fw/belvekem.md5.new" || fail "the new md5 file is not in place"
[ -e "$root/belvekem/belvekem.new" ] && fail "belvekem.new was left beside the program"
cmp -s "$root/belvekem/belvekem.conf" "$fw/conf_belvekkor_q7.conf" ||
  fail "the factory configuration is not in /belvekem/belvekem.conf"

# What the box received, in this order: the low-level program entered, the
# product tag asked for, the new program moved into place, the configuration
# uploaded, the reboot, and the controller program (the new one) running again.
log="$work/demo/box.log"
expect_in_order() {
  local from=0 line
  for pattern in "$@"; do
    line=$(awk -v from="$from" -v p="$pattern" 'NR > from && index($0, p) { print NR; exit }' "$log")
    [ -n "$line" ] || fail "the transcript lacks \"$pattern\" where expected"
    from=$line
  done
}
expect_in_order 'low-level program entered' ':system0init 4#' '#:GVZ#' \
  'mv -f /belvekem/belvekem.new /belvekem/belvekem' ',/belvekem/belvekem.conf,' 'shutdown -r now' \
  'running /belvekem/belvekem 2.15.0'
echo "Factory update completed; screenshots in $artifacts/factory_*.png"
