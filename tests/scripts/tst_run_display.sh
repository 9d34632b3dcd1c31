#!/usr/bin/env bash
# The run command's own display, where it has none: beside displays that other programs hold
# (those the run command once picked from, :90 to :98, all held here), the app's display is
# served by the Xvfb it started; an Xvfb that cannot start is reported, with a non-zero
# status, and no display is given.
#   tst_run_display.sh
set -uo pipefail
source "$(dirname "$0")/../../scripts/display.bash"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

holders=()
cleanup() {
  for pid in "${holders[@]}" ${display_pid:-}; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
}
trap cleanup EXIT

# Whether that process listens on the display's socket (the X server of that display).
served_by() {
  local inode
  for inode in $(awk -v path="/tmp/.X11-unix/X$1" '$8 == path { print $7 }' /proc/net/unix); do
    ls -l "/proc/$2/fd" 2>/dev/null | grep -q "socket:\[$inode\]" && return 0
  done
  return 1
}

# Every display from :90 to :98 is held: by another program already, or by an Xvfb started
# here the way the run command started its own.
for n in $(seq 90 98); do
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
  Xvfb ":$n" -screen 0 8x8x8 -nolisten tcp >/dev/null 2>&1 &
  holders+=($!)
  for _ in $(seq 100); do
    [ -e "/tmp/.X11-unix/X$n" ] || ! kill -0 "${holders[-1]}" 2>/dev/null && break
    sleep 0.1
  done
  [ -e "/tmp/.X11-unix/X$n" ] || { echo "FAIL: display :$n could not be held"; exit 1; }
done

start_display Xvfb >/tmp/tst_run_display.$$.out 2>/tmp/tst_run_display.$$.err
status=$?
out=$(cat /tmp/tst_run_display.$$.out)
err=$(cat /tmp/tst_run_display.$$.err)
rm -f /tmp/tst_run_display.$$.out /tmp/tst_run_display.$$.err
[ "$status" -eq 0 ] || fail "beside held displays the start gave status $status: $err"
number=${display_name#:}
[[ $number =~ ^[0-9]+$ ]] || fail "no display was given: '${display_name:-}'"
kill -0 "${display_pid:-0}" 2>/dev/null || fail "the Xvfb that was started is not running"
served_by "$number" "${display_pid:-0}" ||
  fail "display $display_name is not served by the Xvfb that was started (${display_pid:-none})"
[ "$out" = "display: $display_name" ] || fail "announced: $out"
kill "$display_pid" 2>/dev/null
wait "$display_pid" 2>/dev/null
display_pid=

# An Xvfb that ends at once: said so, and no display.
start_display false >/tmp/tst_run_display.$$.out 2>/tmp/tst_run_display.$$.err
status=$?
out=$(cat /tmp/tst_run_display.$$.out)
err=$(cat /tmp/tst_run_display.$$.err)
rm -f /tmp/tst_run_display.$$.out /tmp/tst_run_display.$$.err
[ "$status" -ne 0 ] || fail "an Xvfb that could not start gave status 0"
[ -z "${display_name:-}" ] || fail "an Xvfb that could not start gave the display $display_name"
[ -z "$out" ] || fail "an Xvfb that could not start announced: $out"
[[ $err == *"did not start"* ]] || fail "the failure is not said: $err"

[ "$failures" -eq 0 ] && echo "PASS"
exit "$failures"
