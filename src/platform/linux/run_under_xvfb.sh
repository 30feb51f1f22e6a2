#!/bin/sh
# Runs a test program on a private X server with no session bus, so that it can own the clipboard
# without touching the desktop it was started from. Usage: run_under_xvfb.sh PROGRAM [ARGS...]
set -eu

command -v Xvfb >/dev/null 2>&1 || { echo "run_under_xvfb: Xvfb is not installed" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=
cleanup() {
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 640x480x24 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
tries=0
while [ ! -s "$work/display" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then
        echo "run_under_xvfb: Xvfb did not start" >&2
        cat "$work/xvfb.log" >&2
        exit 1
    fi
    sleep 0.1
done

mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
DISPLAY=":$(head -n1 "$work/display")" \
DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent" \
NO_AT_BRIDGE=1 GDK_BACKEND=x11 \
HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" \
XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache" \
    "$@"
