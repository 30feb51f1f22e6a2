# Sourced by the screen-grab benchmarks: checks what they need and starts a private Xvfb (2880x1800 unless
# given a size) painted with the synthetic desktop; sets DISPLAY and `work` (a scratch folder removed at exit).
# Usage: require_programs PROGRAM…; require_built FILE…; start_desktop_screen PAINTER [WIDTHxHEIGHT]
require_programs() {
  for program in "$@"; do
    command -v "$program" >/dev/null || { echo "run.sh: $program is missing" >&2; exit 1; }
  done
}

require_built() {
  for target in "$@"; do
    [[ -x $target ]] || { echo "run.sh: build $(basename "$target") first" >&2; exit 1; }
  done
}

start_desktop_screen() {
  local painter=$1 size=${2:-2880x1800}
  work=$(mktemp -d)
  xvfb_pid=
  trap '[[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null; rm -rf "$work"' EXIT
  # -displayfd picks a free display number (other servers may run here) and writes it once ready.
  exec {display_fd}>"$work/display"
  Xvfb -displayfd "$display_fd" -screen 0 "${size}x24" -noreset -nolisten tcp 2>"$work/xvfb.log" &
  xvfb_pid=$!
  exec {display_fd}>&-
  for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
  [[ -s $work/display ]] || { echo "run.sh: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
  export DISPLAY=:$(head -n1 "$work/display")
  "$painter" desktop
}
