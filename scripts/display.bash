# Sourced by scripts/run (and by its test): starts an X server of its own for the app where
# there is no display.
#
#   start_display XVFB
#
# starts XVFB in the background on a display number it chooses itself among the free ones
# (-displayfd), so that a display another program holds is never taken for ours; sets
# display_pid and display_name (":N") and prints "display: :N" once the server accepts
# connections. When the server ends first or does not come up within VARNEL_DISPLAY_WAIT
# seconds (default 20), it prints why on standard error (with the server's last words),
# leaves display_name empty and returns non-zero.

start_display() {
  local xvfb=$1
  local limit=${VARNEL_DISPLAY_WAIT:-20}
  local ready log number
  ready=$(mktemp)
  log=$(mktemp)
  display_name=
  "$xvfb" -displayfd 3 -screen 0 1400x900x24 -nolisten tcp 3>"$ready" 2>"$log" >&2 &
  display_pid=$!
  local waited=0
  while :; do
    # The server writes its number to the descriptor once it listens.
    number=$(head -n 1 "$ready" 2>/dev/null || true)
    if [[ $number =~ ^[0-9]+$ ]]; then
      break
    fi
    if ! kill -0 "$display_pid" 2>/dev/null; then
      local status=0
      wait "$display_pid" 2>/dev/null || status=$?
      echo "The X server for the app ($xvfb) did not start (exit status $status)." >&2
      tail -n 5 "$log" | sed 's/^/  /' >&2
      rm -f "$ready" "$log"
      display_pid=
      return 1
    fi
    if [ "$waited" -ge $((limit * 10)) ]; then
      kill "$display_pid" 2>/dev/null || true
      wait "$display_pid" 2>/dev/null || true
      echo "The X server for the app ($xvfb) did not start within $limit s." >&2
      tail -n 5 "$log" | sed 's/^/  /' >&2
      rm -f "$ready" "$log"
      display_pid=
      return 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  rm -f "$ready" "$log"
  display_name=":$number"
  echo "display: $display_name"
}
