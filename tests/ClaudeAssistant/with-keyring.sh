#!/bin/sh
# with-keyring.sh [--without-keyring] PROGRAM [ARGUMENT...]
#
# Runs PROGRAM in a private D-Bus session with a throwaway home and runtime folder, so that it
# can never reach the user's own keyring. By default gnome-keyring serves the Secret Service in
# that session, its login keyring created and unlocked with a fixed test password. With
# --without-keyring the session has no Secret Service, and none can be started on demand.
# PROGRAM learns which through LARKSPUR_TEST_KEYRING ("gnome-keyring" or "none").
set -eu

mode=gnome-keyring
if [ "${1:-}" = --without-keyring ]; then
    mode=none
    shift
fi
if [ $# -lt 1 ]; then
    echo "usage: $0 [--without-keyring] PROGRAM [ARGUMENT...]" >&2
    exit 2
fi

if [ "${LARKSPUR_KEYRING_SESSION:-}" != "$mode" ]; then
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/larkspur-keyring.XXXXXX")
    trap 'rm -rf "$scratch"' EXIT
    mkdir -m 700 "$scratch/run" "$scratch/home"

    # The inner call parses the same arguments and finds itself inside the session.
    if [ "$mode" = none ]; then
        # A session bus like the standard one, but without service folders: nothing can be
        # activated on it, so no keyring daemon starts when a client asks for one.
        config="$scratch/session.conf"
        cat >"$config" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$scratch/run</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
        set -- --config-file="$config" -- sh "$0" --without-keyring "$@"
    else
        set -- -- sh "$0" "$@"
    fi

    # No display: a keyring prompt must fail at once instead of opening a window. No inherited
    # bus, keyring control socket or data folders: everything points into the scratch folder.
    status=0
    env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS -u GNOME_KEYRING_CONTROL \
        -u SSH_AUTH_SOCK \
        HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run" \
        XDG_DATA_HOME="$scratch/home/.local/share" XDG_CONFIG_HOME="$scratch/home/.config" \
        XDG_CACHE_HOME="$scratch/home/.cache" LARKSPUR_KEYRING_SESSION="$mode" \
        dbus-run-session "$@" || status=$?
    exit "$status"
fi

# Inside the private session.
export LARKSPUR_TEST_KEYRING="$mode"
if [ "$mode" = none ]; then
    exec "$@"
fi

# --unlock reads the login password from stdin; in the new home the daemon creates the login
# keyring with it, which then serves as the default collection. In the foreground the daemon
# stays a child of this script, which stops it when PROGRAM is done.
printf '%s' larkspur-test \
    | gnome-keyring-daemon --foreground --unlock --components=secrets >"$XDG_RUNTIME_DIR/keyring.env" &
daemon=$!
trap 'kill "$daemon" 2>/dev/null || :; wait "$daemon" 2>/dev/null || :' EXIT

# Wait, at most ten seconds, until it serves the Secret Service.
tries=0
until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; do
    tries=$((tries + 1))
    if [ "$tries" -ge 100 ] || ! kill -0 "$daemon" 2>/dev/null; then
        echo "$0: gnome-keyring-daemon did not start" >&2
        exit 1
    fi
    sleep 0.1
done
# What it prints are the variables its clients need (none for the secrets component alone).
while IFS= read -r assignment; do
    export "$assignment"
done <"$XDG_RUNTIME_DIR/keyring.env"

status=0
"$@" || status=$?
exit "$status"
