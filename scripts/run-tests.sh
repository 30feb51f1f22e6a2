#!/usr/bin/env bash
# Runs every test suite against a built tree: the C++ tests, the pages' type check and unit tests,
# and the end-to-end tests of the real program under Xvfb. Each phase says how long it took, so a
# slower loop shows where it grew.
# JOBS (default: the machine's cores) is how many C++ tests run at once; QV_E2E_JOBS, read by
# run-e2e.sh, how many end-to-end files.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

phase_started=
phase() {
  [ -z "$phase_started" ] || echo "   ($((SECONDS - phase_started)) s)"
  phase_started=$SECONDS
  [ $# -eq 0 ] || echo "== $1"
}

phase "C++ formatting"
"$root/scripts/check-format.sh"

phase "C++ tests"
(cd "$build" && ctest --output-on-failure -j "$jobs")

phase "Page type check and unit tests"
(cd "$root/ui" && npx tsc --noEmit -p . && npx vitest run)

phase "End-to-end tests"
"$root/scripts/run-e2e.sh" "$build"
phase
