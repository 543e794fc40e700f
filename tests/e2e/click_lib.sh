# The part every click_*.sh script shares, sourced right after its
# `set -euo pipefail`: the script's first two arguments (BUILD_FOLDER
# ARTIFACT_FOLDER), a work folder removed at exit together with every process
# started here, fail(), the virtual X display, the program and the
# controlbox-sim program started, and the small xdotool helpers.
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

start_display() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || fail "Xvfb did not start"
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
  for _ in $(seq 100); do grep -q '^ready' "$work/box.out" && break; sleep 0.1; done
  grep -q '^ready' "$work/box.out" || fail "controlbox-sim did not start: $(cat "$work/box.out")"
}

# The program has ended by itself, with status 0; AFTER ends the message.
program_ended() {
  for _ in $(seq 100); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$program" 2>/dev/null && fail "the program did not end${1:+ $1}"
  wait "$program" || fail "the program ended with status $?"
}

# The one visible window with exactly this title.
window_named() {
  timeout "${2:-20}" xdotool search --sync --onlyvisible --name "^$1\$" | head -n1
}
# The title a window manager shows is the window's own caption, nothing added.
title() { xprop -id "$1" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'; }
visible() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
# Clicks a position inside a window (the layouts are fixed).
click() {
  xdotool mousemove --window "$1" "$2" "$3" click 1
  sleep 0.5
}
