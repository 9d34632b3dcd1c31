#!/bin/sh
# Runs a command on an X display and a session bus of its own:
#   desktop_session.sh XVFB DBUS_RUN_SESSION COMMAND...
# Xvfb picks a free display number itself (-displayfd), so tests that run side by side never
# share a display, and dbus-run-session gives each its own bus.
set -u
xvfb=$1
dbus_run_session=$2
shift 2
dir=$(mktemp -d) || exit 1
"$xvfb" -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
server=$!
tries=0
while [ ! -s "$dir/display" ]; do
  tries=$((tries + 1))
  if [ "$tries" -gt 300 ] || ! kill -0 "$server" 2>/dev/null; then
    echo "desktop_session: Xvfb did not start" >&2
    cat "$dir/xvfb.log" >&2
    kill "$server" 2>/dev/null
    rm -rf "$dir"
    exit 1
  fi
  sleep 0.1
done
DISPLAY=:$(head -n 1 "$dir/display")
mkdir -m 700 "$dir/runtime"
XDG_RUNTIME_DIR=$dir/runtime
export DISPLAY XDG_RUNTIME_DIR
"$dbus_run_session" -- "$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
rm -rf "$dir"
exit "$status"
