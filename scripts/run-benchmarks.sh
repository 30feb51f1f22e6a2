#!/usr/bin/env bash
# Runs every benchmark against a built tree. Each prints its figures beside a baseline measured in the
# same run; none of them passes or fails on its timings.
# Usage: run-benchmarks.sh [BUILD_DIR]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
export QV_BUILD_DIR="$build"
unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY
status=0
run() {
  echo "== $1"
  shift
  "$@" || { echo "(failed: $*)"; status=1; }
  echo
}

run "Bridge codec, core side" "$build/bench/bridge_codec_bench"
for bench in "$build"/bench/persistence/*_bench; do
  [ -x "$bench" ] && run "Stores: $(basename "$bench")" "$bench"
done
run "Bridge codec, page side (real WebKit)" node "$root/bench/page_codec/run-webkit.mjs" "$build"
run "Start-up and memory" node "$root/bench/startup/run.mjs"
[ -x "$root/bench/screencapture/run.sh" ] && run "Screen grab" "$root/bench/screencapture/run.sh" "$build"
[ -f "$root/bench/editor/editor_bench.mjs" ] && run "Editor" node "$root/bench/editor/editor_bench.mjs" "$build"
run "What an editor's exports leave" node "$root/bench/memory/export.mjs"
for script in "$root"/bench/*/run.mjs; do
  case "$script" in */startup/run.mjs) continue ;; esac
  run "$(basename "$(dirname "$script")")" node "$script" "$build"
done
exit $status
