#!/usr/bin/env bash
# Runs every test suite against a built tree: the C++ tests, the pages' type check and unit tests,
# and the end-to-end tests of the real program under Xvfb.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)

echo "== C++ formatting"
"$root/scripts/check-format.sh"

echo "== C++ tests"
(cd "$build" && ctest --output-on-failure -j 2)

echo "== Page type check and unit tests"
(cd "$root/ui" && npx tsc --noEmit -p . && npx vitest run)

echo "== End-to-end tests"
"$root/scripts/run-e2e.sh" "$build"
