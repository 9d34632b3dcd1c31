#!/usr/bin/env bash
# The run command's start of the stand-in server: with its port held by another program it
# stops with a non-zero status and says which port and how to free it, announcing nothing;
# on a free port it announces the server once it answers.
#   tst_run_stand_in.sh DEVSERVER
set -uo pipefail
server=$1
source "$(dirname "$0")/../../scripts/stand-in.bash"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

holder_pid=
cleanup() {
  [ -n "$holder_pid" ] && kill "$holder_pid" 2>/dev/null
  [ -n "${stand_in_pid:-}" ] && kill "$stand_in_pid" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT

# Another program listens on a port of its own choosing and says which.
holder_out=$(mktemp)
python3 -c '
import socket, sys, time
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen()
print(s.getsockname()[1], flush=True)
time.sleep(120)
' >"$holder_out" &
holder_pid=$!
port=
for _ in $(seq 100); do
  port=$(head -n 1 "$holder_out")
  [ -n "$port" ] && break
  sleep 0.1
done
rm -f "$holder_out"
[ -n "$port" ] || { echo "FAIL: the port holder did not start"; exit 1; }

out=$(start_stand_in "$server" "$port" 2>/tmp/tst_run_stand_in.$$.err)
status=$?
err=$(cat /tmp/tst_run_stand_in.$$.err)
rm -f /tmp/tst_run_stand_in.$$.err
[ "$status" -ne 0 ] || fail "a held port $port gave status 0"
[ -z "$out" ] || fail "a held port announced: $out"
[[ $err == *"127.0.0.1:$port"* ]] || fail "the message does not name the port: $err"
[[ $err == *"fuser -k $port/tcp"* ]] || fail "the message does not say how to free it: $err"
kill "$holder_pid" 2>/dev/null
wait "$holder_pid" 2>/dev/null
holder_pid=

# A free port (0: the server picks one): the announcement names the URL the server answers on.
start_stand_in "$server" 0 >/tmp/tst_run_stand_in.$$.out
status=$?
out=$(cat /tmp/tst_run_stand_in.$$.out)
rm -f /tmp/tst_run_stand_in.$$.out
[ "$status" -eq 0 ] || fail "a free port gave status $status"
[[ $out =~ ^stand-in\ server:\ (http://127\.0\.0\.1:[0-9]+/api)$ ]] || fail "announced: $out"
url=${BASH_REMATCH[1]:-}
kill -0 "$stand_in_pid" 2>/dev/null || fail "the announced server is not running"
if [ -n "$url" ]; then
  answer=$(python3 -c '
import sys, urllib.request, urllib.error
try:
    urllib.request.urlopen(sys.argv[1] + "/me", timeout=10)
    print("answered")
except urllib.error.HTTPError as e:
    print("answered" if e.code == 401 else "status %d" % e.code)
except Exception as e:
    print(e)
' "$url")
  [ "$answer" = answered ] || fail "the announced server does not answer: $answer"
fi

[ "$failures" -eq 0 ] && echo "PASS"
exit "$failures"
