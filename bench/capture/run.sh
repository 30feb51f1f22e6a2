#!/usr/bin/env bash
# Whole-command latency of capture_fullscreen and capture_region (800x600) on a synthetic desktop under
# a private Xvfb, at 1920x1080 and 2880x1800: the in-process grab against the pipeline it replaced (the
# screencapture tool's full-screen file, read back and cropped), in the same run; then the crop's PNG
# settings.
#
#   bench/capture/run.sh [BUILD_DIR] [ROUNDS]     (defaults: build, 15)
#
# Needs Xvfb; the build must contain the targets capture_bench, screencapture and screencapture_paint_root.
set -euo pipefail
# shellcheck source=../desktop_screen.sh
source "$(dirname "$0")/../desktop_screen.sh"

repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$repo/build}
rounds=${2:-15}
tools=$build/libexec/quorvix-vidirir
require_programs Xvfb
require_built "$tools/screencapture" "$build/tools/screencapture/screencapture_paint_root" "$build/src/capture/capture_bench"

printf 'machine: %s cores, load %s\n' "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)"
for size in 1920x1080 2880x1800; do
  (
    start_desktop_screen "$build/tools/screencapture/screencapture_paint_root" "$size"
    extra=(--steps)
    [[ $size == 2880x1800 ]] && extra+=(--crop-settings)
    "$build/src/capture/capture_bench" "$tools" "$work" "$rounds" "${extra[@]}"
  )
  echo
done
