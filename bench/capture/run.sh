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
# shellcheck source=../desktop_screen.sh
source "$(dirname "$0")/../desktop_screen.sh"

repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$repo/build}
rounds=${2:-15}
tools=$build/libexec/quorvix-vidirir
require_programs Xvfb xwd import
require_built "$tools/screencapture" "$build/tools/screencapture/screencapture_paint_root" "$build/src/capture/capture_bench"

start_desktop_screen "$build/tools/screencapture/screencapture_paint_root"

printf 'machine: %s cores, load %s\n' "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)"
"$build/src/capture/capture_bench" "$tools" "$work" "$rounds"
