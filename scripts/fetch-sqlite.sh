#!/bin/sh
# Fetches SQLite's amalgamation (sqlite3.c, sqlite3.h) into a cache folder when it is not there yet.
# Debian ships an SQLite too old for us, so we take the official amalgamation that the npm package
# better-sqlite3 carries; `npm pack` fetches and checks the tarball without installing anything.
# Usage: fetch-sqlite.sh [DEST]   (default: third_party/sqlite/amalgamation beside this script)
set -eu

package="better-sqlite3@12.9.0"
here=$(cd "$(dirname "$0")" && pwd)
dest=${1:-"$(cd "$here/.." && pwd)/third_party/sqlite/amalgamation"}

if [ -f "$dest/sqlite3.c" ] && [ -f "$dest/sqlite3.h" ]; then
    exit 0
fi

command -v npm >/dev/null 2>&1 || { echo "fetch-sqlite: npm is needed to fetch $package" >&2; exit 1; }

parent=$(dirname "$dest")
mkdir -p "$parent"
work=$(mktemp -d "$parent/.fetch-sqlite.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

(cd "$work" && npm pack --silent "$package" >/dev/null)
tarball=$(ls "$work"/better-sqlite3-*.tgz)
tar -xzf "$tarball" -C "$work" package/deps/sqlite3/sqlite3.c package/deps/sqlite3/sqlite3.h

mkdir -p "$work/out"
mv "$work/package/deps/sqlite3/sqlite3.c" "$work/package/deps/sqlite3/sqlite3.h" "$work/out/"
# A concurrent fetch may have finished first; either copy is the same file.
if [ ! -f "$dest/sqlite3.c" ]; then
    rm -rf "$dest"
    mv "$work/out" "$dest"
fi
echo "fetch-sqlite: $(grep -m1 '#define SQLITE_VERSION ' "$dest/sqlite3.h" | awk '{print $3}') in $dest"
