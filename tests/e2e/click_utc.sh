#!/usr/bin/env bash
# The real program on a virtual X display, used as a user would: Welcome ->
# Next x2 -> the UTC item's "Edit..." -> "Import files..." -> finals.data and
# tai-utc.dat chosen in the two file dialogs -> the success box -> OK. Keeps a
# screenshot of the UTC window with the new data behind the success box.
# Usage: click_utc.sh BUILD_FOLDER ARTIFACT_FOLDER
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/click_lib.sh"
data="$here/../data/timedata"

# The demo folder gives the program its stored settings; no control box is
# needed to import UTC data. The two files wait in a download folder.
bash "$here/../../scripts/make_demo.sh" "$build" "$work/demo" 127.0.0.1 >/dev/null
export XDG_CONFIG_HOME="$work/demo/config"
mkdir -p "$work/downloads"
cp "$data/finals2000A.data.2020-observed-end" "$work/downloads/finals.data"
cp "$data/tai-utc.dat" "$work/downloads/tai-utc.dat"

start_display
start_program "$work/demo"

main=$(window_named 'Kestrion control box update') || fail "the main window did not appear"
click_and_see "$main" 437 415 '"Next >"' # cabling
click_and_see "$main" 437 415 '"Next >"' # items
import -display "$DISPLAY" -window "$main" "$artifacts/utc_items_page_before.png"
click "$main" 525 278 # "Edit..." of the UTC data

utc=$(window_ready 'UTC / Earth rotation data') || fail "the UTC window did not appear"
[ "$(title "$utc")" = "UTC / Earth rotation data" ] || fail "the UTC window's title reads \"$(title "$utc")\""
import -display "$DISPLAY" -window "$utc" "$artifacts/utc_window_before.png"
click "$utc" 172 230 # "Import files..."
choose_file "Open finals.data" "$work/downloads/finals.data"
choose_file "Open tai-utc.dat" "$work/downloads/tai-utc.dat"

box=$(window_ready 'UTC data') || fail "no success box"
import -display "$DISPLAY" -window "$utc" "$artifacts/utc_window.png"
import -display "$DISPLAY" -window root "$artifacts/utc_import.png"
press "$box" Return
window_gone 'UTC / Earth rotation data'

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
exit_box=$(window_ready 'Exit updater') || fail "no exit confirmation"
press "$exit_box" Return
program_ended
echo "UTC data imported; screenshot in $artifacts/utc_window.png"
