#!/usr/bin/env bash
# Whole-tool latency of a full-screen grab to a file, on a synthetic 2880x1800 desktop (text, flat panels,
# a photo) under a private Xvfb: our screencapture against ImageMagick's `import -window root` (PNG) and
# `xwd -root` (no compression, the floor of any grab), all in the same run, interleaved.
#
#   bench/screencapture/run.sh [BUILD_DIR] [RUNS]     (defaults: build, 15)
#   SCREENCAPTURE_PNG_SETTINGS=1 also prints the PNG settings table (a few minutes).
#
# Needs Xvfb, xwd (x11-apps) and import and compare (imagemagick); the build must contain the targets
# screencapture and screencapture_paint_root (and screencapture_png_settings for the table).
set -euo pipefail
# shellcheck source=../desktop_screen.sh
source "$(dirname "$0")/../desktop_screen.sh"

repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$repo/build}
runs=${2:-15}
grabber=$build/libexec/quorvix-vidirir/screencapture
tool_dir=$build/tools/screencapture
require_programs Xvfb xwd import compare
require_built "$grabber" "$tool_dir/screencapture_paint_root"

start_desktop_screen "$tool_dir/screencapture_paint_root"

now_ns() { date +%s%N; }

declare -A total_ms min_ms size
tools=(screencapture import xwd)
run_tool() {
  case $1 in
    screencapture) "$grabber" -x -t png "$work/screencapture.png" ;;
    import) import -window root "$work/import.png" ;;
    xwd) xwd -root -silent -out "$work/screen.xwd" ;;
  esac
}
output_of() {
  case $1 in
    screencapture) echo "$work/screencapture.png" ;;
    import) echo "$work/import.png" ;;
    xwd) echo "$work/screen.xwd" ;;
  esac
}

for tool in "${tools[@]}"; do run_tool "$tool"; done  # warm caches and libraries once
# Wall time, and the tool's own processor time (user + system, in milliseconds), which a busy shared machine
# disturbs less; the X server's share of the work is in neither's processor time.
declare -A samples cpu_samples
TIMEFORMAT='%3U %3S'
exec {stderr_fd}>&2
for ((i = 0; i < runs; i++)); do
  for tool in "${tools[@]}"; do
    start=$(now_ns)
    times=$({ time run_tool "$tool" 2>&"$stderr_fd"; } 2>&1)
    samples[$tool]+="$((($(now_ns) - start) / 1000)) "
    cpu_samples[$tool]+="$(awk '{printf "%d", ($1 + $2) * 1000000}' <<<"$times") "
  done
done

# Samples are microseconds separated by spaces.
median_ms() {
  tr ' ' '\n' <<<"$1" | grep . | sort -n |
    awk '{v[NR] = $1} END {m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.1f", m / 1000}'
}
least_ms() { tr ' ' '\n' <<<"$1" | grep . | sort -n | head -n1 | awk '{printf "%.1f", $1 / 1000}'; }

# The grab must show the same pixels as ImageMagick's, or the figures compare different work.
differing=$(compare -metric AE "$work/screencapture.png" "$work/import.png" null: 2>&1 || true)

ours=$(median_ms "${samples[screencapture]}")
printf '\nFull-screen grab to a file, 2880x1800 synthetic desktop, %d interleaved runs' "$runs"
printf ' (machine: %s cores, load %s)\n' "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)"
ours_cpu=$(median_ms "${cpu_samples[screencapture]}")
printf '%-15s %12s %12s %14s %12s %14s %10s\n' \
  tool "median ms" "best ms" "median / ours" "cpu ms" "cpu / ours" "file KB"
for tool in "${tools[@]}"; do
  median=$(median_ms "${samples[$tool]}")
  cpu=$(median_ms "${cpu_samples[$tool]}")
  ratio=$(awk -v a="$median" -v b="$ours" 'BEGIN {printf "%.2fx", a / b}')
  cpu_ratio=$(awk -v a="$cpu" -v b="$ours_cpu" 'BEGIN {printf "%.2fx", a / b}')
  kilobytes=$(($(stat -c %s "$(output_of "$tool")") / 1024))
  printf '%-15s %12s %12s %14s %12s %14s %10d\n' "$tool" "$median" "$(least_ms "${samples[$tool]}")" "$ratio" \
    "$cpu" "$cpu_ratio" "$kilobytes"
done
printf 'pixels differing between screencapture and import: %s\n' "$differing"

if [[ ${SCREENCAPTURE_PNG_SETTINGS:-0} == 1 ]]; then
  [[ -x $tool_dir/screencapture_png_settings ]] ||
    { echo "run.sh: build screencapture_png_settings first" >&2; exit 1; }
  printf '\nPNG settings (processor time per encode, file size)\n'
  "$tool_dir/screencapture_png_settings"
fi
