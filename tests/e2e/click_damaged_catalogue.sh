#!/usr/bin/env bash
# The real program on a virtual X display with "comet.dat" and "asteroid.dat"
# each cut in the middle of a record. Each window is opened from the items
# page three times: "Yes" to the question about the damaged file at the first
# opening after the program starts, "No" at the second (the window closes),
# "Yes" at the third. Every time the window goes on, it must come up at the
# size it asks for, with its list and buttons. Keeps a screenshot of each.
# Usage: click_damaged_catalogue.sh BUILD_FOLDER ARTIFACT_FOLDER
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/click_lib.sh"

# No controller is needed: the demo folder only gives the program its package
# and private settings.
bash "$here/../../scripts/make_demo.sh" "$build" "$work/demo" 127.0.0.1 >/dev/null
export XDG_CONFIG_HOME="$work/demo/config"

# A catalogue file with this tag that says it holds two records and holds one
# and a half: a record is its name and designation, each with its NUL, and 85
# bytes of numbers.
damaged_catalogue() {
  {
    printf '%s\002\000\000\000' "$1"
    printf 'Whole\000W1\000'
    head -c 85 /dev/zero
    printf 'Cut\000C1\000'
    head -c 40 /dev/zero
  } >"$2"
}
damaged_catalogue COMETTABLE1 "$work/demo/comet.dat"
damaged_catalogue ASTERTABLE1 "$work/demo/asteroid.dat"
cp "$work/demo/comet.dat" "$work/comet.dat"
cp "$work/demo/asteroid.dat" "$work/asteroid.dat"

start_display
start_program "$work/demo"

# Generous bounds: a sanitizer build on a busy machine is slow to show a window.
bound=60
main=$(window_named 'Kestrion control box update' $bound) || fail "the main window did not appear"
shot() { import -display "$DISPLAY" -window root "$artifacts/$1.png" 2>/dev/null || true; }
appears() { window_named "$1" $bound || fail "\"$1\" did not appear"; }
# Width and height of a window as the X server has it, and as its size hints
# ask (a window of a fixed size asks for it as its smallest).
size_of() {
  xwininfo -id "$1" | awk '/^  Width:/ {w = $2} /^  Height:/ {h = $2} END {print w "x" h}'
}
asked_size() {
  xprop -id "$1" WM_NORMAL_HINTS |
    sed -n 's/^[[:space:]]*program specified minimum size: \([0-9]*\) by \([0-9]*\)$/\1x\2/p'
}
at_asked_size() {
  local asked
  asked=$(asked_size "$1")
  [ -n "$asked" ] && [ "$asked" = "$(size_of "$1")" ]
}
# Answers the question about the damaged file with KEY ("y" or "n").
answer() {
  local question
  question=$(appears Warning)
  xdotool windowfocus --sync "$question" key "$1"
  window_gone Warning
}
# The window with this title, once it shows at the size it asks for.
whole_window() {
  local window asked shown
  window=$(appears "$1")
  wait_until $bound at_asked_size "$window" || true
  asked=$(asked_size "$window")
  shown=$(size_of "$window")
  [ -n "$asked" ] || fail "\"$1\" asks for no size"
  [ "$asked" = "$shown" ] || {
    shot "$2"
    fail "\"$1\" is $shown, it asks for $asked"
  }
  echo "$window"
}

# The windows the program maps, unmaps and destroys from now on, as the X
# server tells them: a window that closes as soon as it is shown may never be
# seen visible.
watch_windows() {
  stdbuf -oL xev -root -event substructure -event property >"$work/events" 2>&1 &
  pids+=($!)
  watcher=$!
  # A change of a property of the screen's own is seen once the watch is on.
  wait_until $bound watch_seen || fail "the windows cannot be watched"
}
watch_seen() {
  xprop -root -f ZANTER_TEST_WATCH 8s -set ZANTER_TEST_WATCH 1
  grep -q '^PropertyNotify' "$work/events"
}
closed_in_events() {
  grep -A1 -E '^(UnmapNotify|DestroyNotify)' "$work/events" | grep -qE "window $1(,|\$)"
}
# Waits until the window (a number) has been unmapped or destroyed since the
# watch began, and ends the watch.
closed_since_watch() {
  wait_until $bound closed_in_events "$(printf '0x%x' "$1")" || fail "$2 did not close"
  kill "$watcher" 2>/dev/null || true
}

# The program takes the clicks in their order: each "Edit..." lands on the
# items page, and on the main window once the catalogue window is closed.
click "$main" 437 415   # "Next >": cabling page
click "$main" 437 415   # "Next >": items page

# EDIT_Y is the window's "Edit..." button on the items page.
open_three_times() {
  local edit_y=$1 title=$2 file=$3 window
  click "$main" 525 "$edit_y"
  answer y
  window=$(whole_window "$title" "${file%.dat}_first_yes")
  shot "${file%.dat}_first_yes"
  click "$window" 333 319   # "Close"
  window_gone "$title"

  # "No": the window is made, asked for and closed at once.
  watch_windows
  click "$main" 525 "$edit_y"
  appears Warning >/dev/null
  window=$(xdotool search --name "^$title\$" | head -n1)
  [ -n "$window" ] || fail "no \"$title\" window behind the question"
  answer n
  closed_since_watch "$window" "\"$title\" after \"No\""

  click "$main" 525 "$edit_y"
  answer y
  window=$(whole_window "$title" "${file%.dat}_yes_after_no")
  shot "${file%.dat}_yes_after_no"
  click "$window" 333 319   # "Close"
  window_gone "$title"
  cmp -s "$work/demo/$file" "$work/$file" || fail "$file was written without a change"
}
open_three_times 117 "Comet Orbits" comet.dat
open_three_times 165 "Asteroid Orbits" asteroid.dat

kill -0 "$program" 2>/dev/null || fail "the program ended"
echo "Both windows came up whole; screenshots in $artifacts"
