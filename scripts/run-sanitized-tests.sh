#!/usr/bin/env bash
# Builds the tree with AddressSanitizer and UndefinedBehaviorSanitizer in a build folder of its own
# and runs the C++ tests there. Any report fails its test: undefined behaviour stops the program at
# once, and an address error or a leak of ours makes the test exit non-zero.
# Usage: run-sanitized-tests.sh BUILD_DIR [CMAKE_FLAG…]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-sanitize}
shift || true

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE=ON -DQV_BUILD_BENCH=OFF "$@" >/dev/null
cmake --build "$build" -j "${JOBS:-2}"

# GLib, GTK, fontconfig and the other libraries the platform tests load keep allocations for the
# life of the process on purpose; those are listed in the suppressions, leaks of ours are not.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$root/scripts/sanitizer-leaks.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$build" && ctest --output-on-failure -j "${JOBS:-2}"
