#!/usr/bin/env bash
# Runs the end-to-end tests: the real program on private Xvfb desktops, driven through WebDriver.
# Usage: run-e2e.sh [BUILD_DIR] [TEST_FILE…]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
shift || true
files=("$@")
if [ ${#files[@]} -eq 0 ]; then
  mapfile -t files < <(find "$root/tests/e2e" -name '*.test.mjs' -not -path '*/node_modules/*' | sort)
fi
export QV_BUILD_DIR="$build"
# No test may reach the machine's own session bus or display.
unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY
# Two files at a time by default: each has a desktop, a home and ports of its own.
exec node --test --test-concurrency="${QV_E2E_JOBS:-2}" --test-reporter=spec "${files[@]}"
