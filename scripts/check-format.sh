#!/usr/bin/env bash
# Fails when a C++ file of ours differs from the formatting the tree's .clang-format asks for, or when
# ESLint finds a fault in the pages, the tests, the benchmarks or the scripts beside them (tools/lint/eslint.config.mjs).
# Usage: check-format.sh [--fix]
set -euo pipefail
cd "$(dirname "$0")/.."
lint=tools/lint/node_modules/.bin


mapfile -t files < <(git ls-files '*.cpp' '*.h' | grep -v '^third_party/')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  "$lint/eslint" --config tools/lint/eslint.config.mjs --fix ui tests bench
  "$lint/prettier" --write --log-level=warn ui tests bench
  exit 0
fi
if ! clang-format --dry-run -Werror "${files[@]}" 2>/tmp/qv-format.$$; then
  grep -o '^[^:]*\.\(cpp\|h\)' /tmp/qv-format.$$ | sort -u | sed 's/^/not formatted: /'
  rm -f /tmp/qv-format.$$
  echo "Run scripts/check-format.sh --fix to format them."
  exit 1
fi
rm -f /tmp/qv-format.$$

"$lint/eslint" --config tools/lint/eslint.config.mjs ui tests bench
"$lint/prettier" --check --log-level=warn ui tests bench || { echo "Run scripts/check-format.sh --fix to format them."; exit 1; }
