#!/usr/bin/env bash
# Whole-command latency of capture_fullscreen and capture_region (800x600) on a synthetic 2880x1800
# desktop under a private Xvfb, against ImageMagick's `import -window root` with and without -crop
# and `xwd -root`, in the same run; then the crop's PNG settings.
#
#   bench/capture/run.sh [BUILD_DIR] [ROUNDS]     (defaults: build, 15)
#
# Needs Xvfb, xwd (x11-apps) and import (imagemagick); the build must contain the targets
# capture_bench, screencapture and screencapture_paint_root.
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$repo/build}
rounds=${2:-15}
tools=$build/libexec/quorvix-vidirir
for program in Xvfb xwd import; do
  command -v "$program" >/dev/null || { echo "run.sh: $program is missing" >&2; exit 1; }
done
for target in "$tools/screencapture" "$build/tools/screencapture/screencapture_paint_root" "$build/src/capture/capture_bench"; do
  [[ -x $target ]] || { echo "run.sh: build $(basename "$target") in $build first" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# -displayfd picks a free display number (other servers may run here) and writes it once ready.
exec {display_fd}>"$work/display"
Xvfb -displayfd "$display_fd" -screen 0 2880x1800x24 -noreset -nolisten tcp 2>"$work/xvfb.log" &
xvfb_pid=$!
exec {display_fd}>&-
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
[[ -s $work/display ]] || { echo "run.sh: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=:$(head -n1 "$work/display")
"$build/tools/screencapture/screencapture_paint_root" desktop

printf 'machine: %s cores, load %s\n' "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)"
"$build/src/capture/capture_bench" "$tools" "$work" "$rounds"
