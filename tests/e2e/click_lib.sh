# The part every click_*.sh script shares, sourced right after its
# `set -euo pipefail`: the script's first two arguments (BUILD_FOLDER
# ARTIFACT_FOLDER), a work folder removed at exit together with every process
# started here, fail(), the virtual X display, the program and the
# controlbox-sim program started, and the small xdotool helpers.
# Nothing here sleeps for a fixed time: every step waits for the state it acts
# on (a window shown and focused, a text in its field, a window gone), polled
# with a bound of a minute or more, so that a slow (sanitizer) build on a busy
# machine passes and only a state that never comes fails.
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
# Keeps a screenshot named after the script and the tails of the logs there are.
fail() {
  echo "FAIL: $*" >&2
  import -display "$DISPLAY" -window root "$artifacts/$(basename "$0" .sh)_failure.png" 2>/dev/null || true
  [ -f "$work/demo/box.log" ] && tail -n 40 "$work/demo/box.log" >&2
  [ -s "$work/program.log" ] && tail -n 60 "$work/program.log" >&2
  exit 1
}

# The controller's ports are fixed: a loopback address of this run's own,
# ending in the script's own last byte.
own_address() { echo "127.$((($$ >> 8) % 200 + 20)).$(($$ % 250 + 1)).$1"; }

# Runs COMMAND every tenth of a second until it succeeds, for BOUND seconds at
# most; fails (status 1) if it never does.
wait_until() {
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -lt "$end" ] || return 1
    sleep 0.1
  done
}
not() { ! "$@"; }

start_display() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  pids+=($!)
  wait_until 60 test -s "$work/display" || fail "Xvfb did not start"
  export DISPLAY=":$(cat "$work/display")"
}

# The real program, run in FOLDER; its process id is in $program.
start_program() {
  (cd "$1" && QT_QPA_PLATFORM=xcb exec "$build/app/zanterv2") >"$work/program.log" 2>&1 &
  program=$!
  pids+=($program)
}

# The controlbox-sim program with these arguments, waited for until it listens.
start_controller() {
  "$build/sim/controlbox-sim" "$@" >"$work/box.out" 2>&1 &
  pids+=($!)
  wait_until 60 grep -q '^ready' "$work/box.out" ||
    fail "controlbox-sim did not start: $(cat "$work/box.out")"
}

running() { kill -0 "$program" 2>/dev/null; }
# The program has ended by itself, with status 0; AFTER ends the message.
program_ended() {
  wait_until 60 not running || fail "the program did not end${1:+ $1}"
  wait "$program" || fail "the program ended with status $?"
}

# The one visible window with exactly this title, waited for BOUND seconds
# (a minute unless given).
window_named() {
  timeout "${2:-60}" xdotool search --sync --onlyvisible --name "^$1\$" | head -n1
}
# The window with this title once it holds the keyboard focus, which the
# program gives each dialog it shows: what is typed then lands in it.
window_ready() {
  local window
  window=$(window_named "$1" "${2:-60}") && [ -n "$window" ] || return 1
  wait_until "${2:-60}" focused "$window" || return 1
  echo "$window"
}
focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
# The title a window manager shows is the window's own caption, nothing added.
title() { xprop -id "$1" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'; }
visible() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
# No window with this title is shown any more, waited for BOUND seconds.
window_gone() {
  wait_until "${2:-60}" not visible "$1" || fail "\"$1\" did not close"
}
# Clicks a position inside a window (the layouts are fixed). Events reach the
# program in order, so a click needs no pause after it; what it brings about
# is waited for where the script goes on from it.
click() {
  xdotool mousemove --window "$1" "$2" "$3" click 1
}
# A digest of what a window shows now.
picture() { xwd -silent -id "$1" | md5sum; }
shows_other_than() { [ "$(picture "$1")" != "$2" ]; }
# Clicks a position inside a window and waits until the window shows
# something else: a page turned, a list sorted, a message put up.
click_and_see() {
  local before
  before=$(picture "$1")
  click "$1" "$2" "$3"
  wait_until 60 shows_other_than "$1" "$before" || fail "${4:-a click} changed nothing in the window"
}
# A menu or list the program has open over its windows: a mapped window that
# a window manager would leave alone.
popup_open() {
  local window
  for window in $(xdotool search --onlyvisible --pid "$program" 2>/dev/null); do
    xwininfo -id "$window" -all 2>/dev/null | grep -q 'Override Redirect State: yes' && return 0
  done
  return 1
}
popup_shown() { wait_until 60 popup_open || fail "no list opened${1:+ $1}"; }
popup_gone() { wait_until 60 not popup_open || fail "the list did not close${1:+ $1}"; }
# Keys pressed in a focused window: KEY... as xdotool names them.
press() {
  wait_until 60 focused "$1" || fail "the window to press ${*:2} in has no focus"
  xdotool key "${@:2}"
}
# Text typed into the focused field of a focused window.
type_into() {
  wait_until 60 focused "$1" || fail "the window to type in has no focus"
  xdotool type --delay 20 "$2"
}
# The text of the focused field, all selected, as the program hands it out.
field_text() {
  xdotool key ctrl+a
  timeout 20 xclip -o -selection primary 2>/dev/null
}
field_holds() { [ "$(field_text)" = "$1" ]; }
# Chooses FILE (a full path) in the file dialog with this title as a user who
# pastes the path into the name field. Typed a key at a time, the path passes
# through the names of its folders, and the dialog's completion could keep one
# of them chosen: Return then opened that folder, its name field empty, in
# place of taking the file. Pasted, the path arrives whole, and Return comes
# once the field is read back holding it. The dialog must go.
choose_file() {
  local dialog
  dialog=$(window_ready "$1") || fail "no file dialog \"$1\""
  printf '%s' "$2" | xclip -selection clipboard 2>/dev/null
  press "$dialog" ctrl+a ctrl+v
  wait_until 60 field_holds "$2" || fail "the file dialog \"$1\" shows \"$(field_text)\", not $2"
  press "$dialog" Return
  wait_until 60 not visible "$1" || fail "the file dialog \"$1\" is still open"
}
