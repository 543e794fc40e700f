#!/usr/bin/env bash
# The real program on a virtual X display, used as a user would: Welcome ->
# Next x2 -> the UTC item's "Edit..." -> "Import files..." -> finals.data and
# tai-utc.dat chosen in the two file dialogs -> the success box -> OK. Keeps a
# screenshot of the UTC window with the new data behind the success box.
# Usage: click_utc.sh BUILD_FOLDER ARTIFACT_FOLDER
set -euo pipefail
build=$(cd "$1" && pwd)
artifacts=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
data="$here/../data/timedata"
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
  import -display "$DISPLAY" -window root "$artifacts/click_utc_failure.png" 2>/dev/null || true
  [ -f "$work/program.log" ] && tail -n 40 "$work/program.log" >&2
  exit 1
}

# The demo folder gives the program its stored settings; no control box is
# needed to import UTC data. The two files wait in a download folder.
bash "$here/../../scripts/make_demo.sh" "$build" "$work/demo" 127.0.0.1 >/dev/null
export XDG_CONFIG_HOME="$work/demo/config"
mkdir -p "$work/downloads"
cp "$data/finals2000A.data.2020-observed-end" "$work/downloads/finals.data"
cp "$data/tai-utc.dat" "$work/downloads/tai-utc.dat"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"

(cd "$work/demo" && QT_QPA_PLATFORM=xcb exec "$build/app/zanterv2") >"$work/program.log" 2>&1 &
program=$!
pids+=($program)

title() { xprop -id "$1" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'; }
find_window() { timeout 20 xdotool search --sync --onlyvisible --name "$1" | head -n1; }
click() {
  xdotool mousemove --window "$1" "$2" "$3" click 1
  sleep 0.5
}
# Types a full path into the open file dialog in place of the proposed name,
# then Return until the dialog is gone (the first one may only take the
# completion that the dialog offers for the typed path).
choose_file() {
  local dialog
  dialog=$(find_window "^$1\$") || fail "no file dialog \"$1\""
  sleep 0.5
  xdotool windowfocus --sync "$dialog" key ctrl+a type --delay 20 "$2"
  sleep 0.5
  for _ in 1 2 3; do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null || return 0
    xdotool windowfocus --sync "$dialog" key Return
    sleep 0.5
  done
  fail "the file dialog \"$1\" did not take $2"
}

main=$(find_window '^Kestrion control box update$') || fail "the main window did not appear"
sleep 1
click "$main" 437 415 # "Next >": cabling
click "$main" 437 415 # "Next >": items
import -display "$DISPLAY" -window "$main" "$artifacts/utc_items_page_before.png"
click "$main" 525 278 # "Edit..." of the UTC data

utc=$(find_window '^UTC / Earth rotation data$') || fail "the UTC window did not appear"
[ "$(title "$utc")" = "UTC / Earth rotation data" ] || fail "the UTC window's title reads \"$(title "$utc")\""
sleep 0.5
import -display "$DISPLAY" -window "$utc" "$artifacts/utc_window_before.png"
click "$utc" 172 230 # "Import files..."
choose_file "Open finals.data" "$work/downloads/finals.data"
choose_file "Open tai-utc.dat" "$work/downloads/tai-utc.dat"

box=$(find_window '^UTC data$') || fail "no success box"
sleep 0.5
import -display "$DISPLAY" -window "$utc" "$artifacts/utc_window.png"
import -display "$DISPLAY" -window root "$artifacts/utc_import.png"
xdotool windowfocus --sync "$box" key Return
sleep 1
xdotool search --onlyvisible --name '^UTC / Earth rotation data$' >/dev/null &&
  fail "the UTC window did not close after the success box"

# The converted data are in place: 41 spans, the 618 built-in rows and 15
# rows from finals.data, and the intermediate files stay.
[ "$(head -c 8 "$work/demo/user_utc.bin")" = "UTCBIN00" ] || fail "user_utc.bin is not UTC data"
size=$(stat -c %s "$work/demo/user_utc.bin")
[ "$size" -eq $((48 + 24 * 41 + 8 * (618 + 15))) ] || fail "user_utc.bin holds $size bytes"
[ -f "$work/demo/___user_utc.dat" ] && [ -f "$work/demo/___user_deltat.dat" ] ||
  fail "the intermediate text files are missing"
[ ! -e "$work/demo/___user_utc.bin.temp" ] || fail "the converted file was not moved"
import -display "$DISPLAY" -window "$main" "$artifacts/utc_items_page_after.png"

# "Cancel", then "&Yes" in the exit confirmation ends the program.
click "$main" 545 415
exit_box=$(find_window '^Exit updater$') || fail "no exit confirmation"
xdotool windowfocus --sync "$exit_box" key Return
for _ in $(seq 100); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
kill -0 "$program" 2>/dev/null && fail "the program did not end"
wait "$program" || fail "the program ended with status $?"
echo "UTC data imported; screenshot in $artifacts/utc_window.png"
