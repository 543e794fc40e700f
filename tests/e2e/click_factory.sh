#!/usr/bin/env bash
# The real program on a virtual X display, taken into the factory mode as a
# technician does: a double-click on the welcome page's bottom label, a wrong
# code and then the factory code, "Use low-level update channel" ticked, OK.
# Keeps screenshots of both dialogs. The demo package offers one factory
# configuration, and the stored settings choose the LAN connection to ADDRESS
# (scripts/make_demo.sh), so a run can follow the dialogs.
# Usage: click_factory.sh BUILD_FOLDER ARTIFACT_FOLDER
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
  import -display "$DISPLAY" -window root "$artifacts/click_factory_failure.png" 2>/dev/null || true
  exit 1
}

# The controller's ports are fixed: a loopback address of this run's own.
address="127.$((($$ >> 8) % 200 + 20)).$(($$ % 250 + 1)).78"
bash "$here/../../scripts/make_demo.sh" "$build" "$work/demo" "$address"
export XDG_CONFIG_HOME="$work/demo/config"

# The demo package again, with the factory configuration of one mount model
# in its install list.
fw="$work/demo/firmware"
printf 'mount=BelvekKOR-Q7\n' >"$fw/conf_belvekkor_q7.conf"
printf 'conf_belvekkor_q7.conf,/belvekem/conf_belvekkor_q7.conf,%s\r\n' \
  "$(md5sum "$fw/conf_belvekkor_q7.conf" | cut -d' ' -f1)" >>"$fw/filelist.txt"
entries=()
for f in "$fw"/*; do entries+=("$(basename "$f")=$f"); done
"$build/tools/zanter-package" -o "$work/demo/data.dat" "${entries[@]}"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"

(cd "$work/demo" && QT_QPA_PLATFORM=xcb exec "$build/app/zanterv2") >"$work/program.log" 2>&1 &
program=$!
pids+=($program)

# The one visible window with exactly this title.
window_named() {
  timeout 20 xdotool search --sync --onlyvisible --name "^$1\$" | head -n1
}
# The title a window manager shows is the window's own caption, nothing added.
title() { xprop -id "$1" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'; }
visible() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
# Clicks a position inside a window (the layouts are fixed).
click() {
  xdotool mousemove --window "$1" "$2" "$3" click 1
  sleep 0.5
}
type_into() {
  xdotool windowfocus --sync "$1"
  xdotool type --delay 20 "$2"
  sleep 0.3
}
press() {
  xdotool windowfocus --sync "$1" key "$2"
  sleep 0.5
}

window=$(window_named 'Kestrion control box update') || fail "the main window did not appear"
sleep 1

# The bottom label of the welcome page, which shows no text.
xdotool mousemove --window "$window" 392 326 click --repeat 2 --delay 100 1
authorization=$(window_named 'Factory Authorization Code') ||
  fail "no authorization dialog after the double-click"
sleep 0.5
[ "$(title "$authorization")" = "Factory Authorization Code" ] ||
  fail "the authorization dialog's title reads \"$(title "$authorization")\""

type_into "$authorization" 71526039418275306195
press "$authorization" Return
visible 'Factory Authorization Code' || fail "a wrong code closed the authorization dialog"
visible 'Factory Configuration' && fail "a wrong code opened the configuration dialog"
# The message of the wrong try, and the right code typed (never shown).
type_into "$authorization" 71526039418275306194
import -display "$DISPLAY" -window "$authorization" "$artifacts/factory_authorization.png"
press "$authorization" Return

configuration=$(window_named 'Factory Configuration') ||
  fail "no configuration dialog after the factory code"
sleep 0.5
[ "$(title "$configuration")" = "Factory Configuration" ] ||
  fail "the configuration dialog's title reads \"$(title "$configuration")\""
visible 'Factory Authorization Code' && fail "the authorization dialog is still open"

click "$configuration" 90 96    # "Use low-level update channel"
click "$configuration" 210 183  # the configuration box: its list opens
import -display "$DISPLAY" -window root "$artifacts/factory_configuration.png"
xdotool key Escape              # closes the list only
sleep 0.5
visible 'Factory Configuration' || fail "Escape in the list closed the configuration dialog"
click "$configuration" 265 231  # "OK"
visible 'Factory Configuration' && fail "OK did not close the configuration dialog"
kill -0 "$program" 2>/dev/null || fail "the program ended"

# The wizard is where it was: on the welcome page, ready for "Next >".
echo "Factory mode chosen; screenshots in $artifacts/factory_*.png"
