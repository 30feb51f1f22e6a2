#!/usr/bin/env bash
# Runs the end-to-end tests: the real program on private Xvfb desktops, driven through WebDriver.
# Usage: run-e2e.sh [BUILD_DIR] [TEST_FILE…]
# QV_E2E_JOBS files run at once; by default one for every two cores, at least two.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
shift || true
files=("$@")
if [ ${#files[@]} -eq 0 ]; then
  # The files that take about a minute whatever else runs (the crash soak's fifty starts, the
  # dashboard's 500 cards, the command line's many second starts) go first: started last, any of
  # them would end the run alone. The rest follow in name order.
  slow=(sync_crash dashboard command_line)
  for name in "${slow[@]}"; do files+=("$root/tests/e2e/$name.test.mjs"); done
  mapfile -t -O "${#files[@]}" files < <(find "$root/tests/e2e" -name '*.test.mjs' -not -path '*/node_modules/*' \
    | grep -v -F -f <(printf '/%s.test.mjs\n' "${slow[@]}") | sort)
fi
export QV_BUILD_DIR="$build"
# No test may reach the machine's own session bus or display.
unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY
# Each file has a desktop, a home and ports of its own, so files never meet. Half the cores: a file
# mostly waits for its desktop and program (seven at once kept under three cores busy on average),
# but its starts of web processes come in bursts, and waits for the desktop get tighter with more.
cores=$(nproc 2>/dev/null || echo 2)
jobs=${QV_E2E_JOBS:-$((cores / 2 > 2 ? cores / 2 : 2))}
exec node --test --test-concurrency="$jobs" --test-reporter=spec "${files[@]}"
