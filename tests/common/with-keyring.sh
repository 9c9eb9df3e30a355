#!/bin/sh
# Runs a test under a private session bus with an unlocked gnome-keyring holding
# its keyrings in a temporary HOME, so that the test never sees the user's own.
# MIVARO_KEYRING_HOME names a folder to keep the keyrings in instead, for runs
# that start the program again on what an earlier run stored.
set -eu
runtime=$(mktemp -d "${TMPDIR:-/tmp}/mivaro-keyring-XXXXXX")
trap 'rm -rf "$runtime"' EXIT
home=${MIVARO_KEYRING_HOME:-$runtime}
mkdir -p "$home"
export HOME="$home" XDG_RUNTIME_DIR="$runtime" XDG_DATA_HOME="$home/.local/share" MIVARO_TEST_KEYRING=1
status=0
dbus-run-session -- sh -c '
    eval "$(printf mivaro-test | gnome-keyring-daemon --unlock --components=secrets --daemonize)"
    "$@"
    status=$?
    kill "$GNOME_KEYRING_PID" 2>/dev/null || true
    exit $status' sh "$@" || status=$?
exit $status
