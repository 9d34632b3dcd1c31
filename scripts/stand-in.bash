# Sourced by scripts/run (and by its test): starts the stand-in server and says so only once
# it is up.
#
#   start_stand_in DEVSERVER PORT [ARGUMENTS...]
#
# starts DEVSERVER --port PORT ARGUMENTS... in the background, sets stand_in_pid and
# stand_in_url, and prints "stand-in server: URL" once the server printed its base URL, which
# it does only after it listens. When the server ends first (the port is taken, a seed cannot
# be read) or does not come up within VARNEL_STAND_IN_WAIT seconds (default 60: the demo
# seed is generated at start), it prints why on standard error and returns non-zero; a server
# that did not come up in time is ended.

start_stand_in() {
  local server=$1 port=$2
  shift 2
  local limit=${VARNEL_STAND_IN_WAIT:-60}
  local first_line
  first_line=$(mktemp)
  "$server" --port "$port" "$@" >"$first_line" &
  stand_in_pid=$!
  stand_in_url=
  local waited=0
  while :; do
    stand_in_url=$(head -n 1 "$first_line" 2>/dev/null || true)
    if [[ $stand_in_url == http* ]]; then
      break
    fi
    if ! kill -0 "$stand_in_pid" 2>/dev/null; then
      local status=0
      wait "$stand_in_pid" || status=$?
      rm -f "$first_line"
      stand_in_url=
      if [ "$status" -eq 1 ]; then
        {
          echo "The stand-in server could not listen on 127.0.0.1:$port: another program holds that port."
          echo "  See which:  ss -ltnp 'sport = :$port'"
          echo "  Free it:    stop that program, or fuser -k $port/tcp"
        } >&2
      else
        echo "The stand-in server did not start (exit status $status)." >&2
      fi
      return 1
    fi
    if [ "$waited" -ge $((limit * 10)) ]; then
      kill "$stand_in_pid" 2>/dev/null || true
      wait "$stand_in_pid" 2>/dev/null || true
      rm -f "$first_line"
      stand_in_url=
      echo "The stand-in server did not come up on 127.0.0.1:$port within $limit s." >&2
      return 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  # The server keeps the file open for what it prints later; its name is no longer needed.
  rm -f "$first_line"
  echo "stand-in server: $stand_in_url"
}
