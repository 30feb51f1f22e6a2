#!/bin/sh
# Runs a test program against a fresh, unlocked gnome-keyring on a private session bus, with a
# private home, and no display (a keyring with a display may open a password dialog and wait).
# Usage: run_with_keyring.sh PROGRAM [ARGS...]
set -eu

for tool in dbus-run-session gnome-keyring-daemon; do
    command -v "$tool" >/dev/null 2>&1 || { echo "run_with_keyring: $tool is not installed" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"

env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS \
    HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" \
    XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache" \
    dbus-run-session -- sh -c '
        printf %s test-password | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null &
        daemon=$!
        # The daemon is ours to end: started in the foreground, it would otherwise outlive the bus.
        trap "kill $daemon 2>/dev/null; wait $daemon 2>/dev/null" EXIT
        tries=0
        until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
                org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q true; do
            tries=$((tries + 1))
            if [ "$tries" -gt 100 ]; then echo "run_with_keyring: the keyring did not start" >&2; exit 1; fi
            sleep 0.1
        done
        "$@"
    ' sh "$@"
