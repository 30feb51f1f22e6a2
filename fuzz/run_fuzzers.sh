#!/bin/sh
# Builds the fuzzers with clang and runs each harness fuzz/CMakeLists.txt registers for a bounded time,
# on a copy of its committed seeds (corpus/<name without _fuzzer>/, when there is one).
# Usage: run_fuzzers.sh BUILD_DIR [SECONDS_EACH]
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=$1
seconds=${2:-20}
# clang 16 builds every harness (see CMakeLists.txt); an older clang only the image ones.
if command -v clang++-16 >/dev/null 2>&1; then newest=-16; else newest=; fi
clangxx=${QV_FUZZ_CXX:-clang++$newest}
clang=${QV_FUZZ_CC:-clang$newest}

generator=; command -v ninja >/dev/null 2>&1 && generator="-G Ninja"
mkdir -p "$build"
# shellcheck disable=SC2086 # the generator is one or two words, or none
cmake -S "$here" -B "$build" $generator -DCMAKE_C_COMPILER="$clang" -DCMAKE_CXX_COMPILER="$clangxx" >"$build.configure.log" 2>&1 \
    || { cat "$build.configure.log" >&2; exit 1; }
cmake --build "$build" -j "${JOBS:-2}" >"$build.build.log" 2>&1 || { cat "$build.build.log" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
fuzzers=$(cat "$build/fuzzers.txt")
[ -n "$fuzzers" ] || { echo "no fuzzers registered in $here/CMakeLists.txt" >&2; exit 1; }
for fuzzer in $fuzzers; do
    name=${fuzzer%_fuzzer}
    mkdir -p "$work/$name"
    if [ -d "$here/corpus/$name" ]; then cp -R "$here/corpus/$name/." "$work/$name/"; fi
    echo "== $fuzzer for ${seconds}s"
    # A single input may take a few seconds where the toolkit's image loaders decode a huge picture
    # on a busy machine; only an input that runs for a minute counts as a hang.
    # GLib keeps its type system and loader modules for the life of the process; that is no leak of ours.
    ASAN_OPTIONS=detect_leaks=0 "$build/$fuzzer" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 \
        -max_len=65536 -print_final_stats=1 -artifact_prefix="$work/" "$work/$name" 2>"$work/$name.log" \
        || { tail -n 60 "$work/$name.log" >&2; for a in "$work"/crash-* "$work"/oom-* "$work"/timeout-*; do
                 [ -e "$a" ] && cp "$a" "$build/" && echo "kept $build/$(basename "$a")" >&2; done; exit 1; }
    grep -E '^stat::(number_of_executed_units|new_units_added)' "$work/$name.log" || true
done
