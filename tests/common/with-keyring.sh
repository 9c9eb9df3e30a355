#!/bin/sh
# Runs a test under a private session bus with an unlocked gnome-keyring holding
# its keyrings in a temporary HOME, so that the test never sees the user's own.
set -eu
home=$(mktemp -d "${TMPDIR:-/tmp}/mivaro-keyring-XXXXXX")
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_RUNTIME_DIR="$home" XDG_DATA_HOME="$home/.local/share" MIVARO_TEST_KEYRING=1
status=0
dbus-run-session -- sh -c '
    eval "$(printf mivaro-test | gnome-keyring-daemon --unlock --components=secrets --daemonize)"
    "$@"
    status=$?
    kill "$GNOME_KEYRING_PID" 2>/dev/null || true
    exit $status' sh "$@" || status=$?
exit $status
