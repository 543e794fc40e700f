#!/usr/bin/env bash
# The real program on a virtual X display, as a user keeps the comet and
# asteroid catalogues: items page -> "Edit..." of comets -> Add -> a name ->
# OK -> Add -> a name -> Enter -> Close, then the same for asteroids. Keeps a screenshot of each window
# and dialog, and checks that "comet.dat" and "asteroid.dat" hold the records.
# Usage: click_catalogues.sh BUILD_FOLDER ARTIFACT_FOLDER
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/click_lib.sh"

# No controller is needed: the demo folder only gives the program its package
# and private settings.
bash "$here/../../scripts/make_demo.sh" "$build" "$work/demo" 127.0.0.1 >/dev/null
export XDG_CONFIG_HOME="$work/demo/config"

start_display
start_program "$work/demo"

main=$(window_named 'Kestrion control box update') || fail "the main window did not appear"

shot() { import -display "$DISPLAY" -window root "$artifacts/$1.png"; }

click_and_see "$main" 437 415 '"Next >"'   # cabling page
click_and_see "$main" 437 415 '"Next >"'   # items page
shot catalogues_items_page

# One catalogue: its "Edit..." button on the items page, Add, a name typed
# into the dialog as it opens, OK clicked with the mouse (which takes the
# focus); Add again, a second name typed as the dialog opens, Enter; Close.
# The second name lands in the name box only if every showing of the dialog
# starts there.
keep_one() {
  local edit_y=$1 window_title=$2 dialog_title=$3 ok_y=$4 first=$5 second=$6 shot_name=$7
  click "$main" 525 "$edit_y"
  local window
  window=$(window_ready "$window_title") || fail "\"$window_title\" did not appear"
  shot "${shot_name}_window"
  local dialog name
  for name in "$first" "$second"; do
    click "$window" 333 50   # "Add"
    dialog=$(window_ready "$dialog_title") || fail "\"$dialog_title\" did not appear"
    type_into "$dialog" "$name"
    if [ "$name" = "$first" ]; then
      wait_until 60 field_holds "$name" || fail "the name box shows \"$(field_text)\", not $name"
      shot "${shot_name}_dialog"
      click "$dialog" 232 "$ok_y"   # "OK"
    else
      press "$dialog" Return        # OK, the default button
    fi
    window_gone "$dialog_title"
  done
  shot "${shot_name}_window_after_add"
  click "$window" 333 319  # "Close"
  window_gone "$window_title"
}
keep_one 117 "Comet Orbits" "Comet Orbit" 301 "C/2025 X1 (Xvfb)" "C/2025 X2 (Enter)" comets
keep_one 165 "Asteroid Orbits" "Asteroid Orbit" 329 "Xvfbia" "Enteria" asteroids
shot catalogues_items_page_after

running || fail "the program ended"
for name in 'C/2025 X1 (Xvfb)' 'C/2025 X2 (Enter)'; do
  grep -qaF "$name" "$work/demo/comet.dat" || fail "comet.dat does not hold $name"
done
for name in Xvfbia Enteria; do
  grep -qaF "$name" "$work/demo/asteroid.dat" || fail "asteroid.dat does not hold $name"
done
echo "Both catalogues kept; screenshots in $artifacts"
