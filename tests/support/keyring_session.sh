#!/bin/sh
# Runs a command on a private session bus with gnome-keyring-daemon's Secret Service in one
# of the states a desktop's keyring can be in, with VARNEL_KEYRING_STATE telling which:
#   working       an unlocked login keyring, the default collection
#   noCollection  no collection at all, and no prompt that could create one
#   locked        the login keyring of an earlier session, locked; its unlock prompt cannot
#                 show (no display), which the keyring reports like a dismissed prompt
# usage: keyring_session.sh STATE HOME COMMAND [ARGUMENTS...]   (HOME is made afresh)
# Nothing it started runs on after it.
set -e
state=$1
home=$2
shift 2
rm -rf "$home"
mkdir -p "$home"
export HOME="$home"
unset DISPLAY WAYLAND_DISPLAY
case "$state" in
working)
    start='printf pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1'
    ;;
noCollection)
    start='gnome-keyring-daemon --start --components=secrets >/dev/null 2>&1'
    ;;
locked)
    # A first session makes the login keyring; the second starts it without unlocking.
    dbus-run-session -- sh -c \
        'printf pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1' \
        2>/dev/null
    start='gnome-keyring-daemon --start --components=secrets >/dev/null 2>&1'
    ;;
*)
    echo "unknown keyring state: $state" >&2
    exit 2
    ;;
esac
export VARNEL_KEYRING_STATE="$state"

# The daemon forks away from its session bus and outlives it: every daemon of this run (the
# only ones whose HOME is this run's fresh folder) is ended when the command ends, however it
# ends.
end_keyrings() {
    for pid in $(pgrep -f gnome-keyring-daemon); do
        if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "HOME=$home"; then
            kill "$pid" 2>/dev/null || true
        fi
    done
}
trap end_keyrings EXIT
trap 'exit 130' INT TERM
status=0
dbus-run-session -- sh -c "$start; exec \"\$@\"" keyring_session "$@" || status=$?
exit "$status"
