#!/bin/sh
# Runs a command on a D-Bus session bus of its own with an unlocked secret service
# (gnome-keyring) whose keyring lives in a temporary folder, removed afterwards:
# a key store test never meets the machine's own keyring or bus.
# Usage: secretservicesession.sh COMMAND [ARGUMENT...]
set -eu
root=$(mktemp -d "${TMPDIR:-/tmp}/mivaro-keyring-XXXXXX")
trap 'rm -rf "$root"' EXIT
# The bus, and every service it starts, keep their files under the temporary folder.
export HOME="$root" XDG_DATA_HOME="$root/data" XDG_RUNTIME_DIR="$root"
# A password of the test's own creates the keyring unlocked; the daemon leaves with the bus.
dbus-run-session -- sh -c '
    printf "mivaro-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 2
    unset XDG_DATA_HOME
    exec "$@"' sh "$@"
