#!/usr/bin/env bash
# Builds the pages and turns them into a GResource source file compiled into the executable.
# Usage: build-ui-resources.sh UI_SOURCE_DIR OUTPUT_DIR
set -euo pipefail
ui_dir=$(cd "$1" && pwd)
out_dir=$2
mkdir -p "$out_dir"

# Installs the page toolchain when it is missing or older than the lock file.
# Two builds at once must not both reinstall it: the second waits for the first.
(
  flock 9
  if [ ! -f "$ui_dir/node_modules/.package-lock.json" ] || [ "$ui_dir/package-lock.json" -nt "$ui_dir/node_modules/.package-lock.json" ]; then
    (cd "$ui_dir" && npm ci --no-audit --no-fund --loglevel=error)
  fi
) 9>"$ui_dir/.npm-install.lock"

node "$ui_dir/build.mjs" "$out_dir/pages"

xml="$out_dir/ui.gresource.xml"
{
  echo '<?xml version="1.0" encoding="UTF-8"?>'
  echo '<gresources>'
  echo '  <gresource prefix="/com/quorvix/vidirir/ui">'
  (cd "$out_dir/pages" && find . -type f | sed 's|^\./||' | sort) | while read -r file; do
    echo "    <file>$file</file>"
  done
  echo '  </gresource>'
  echo '</gresources>'
} > "$xml.new"
mv "$xml.new" "$xml"
glib-compile-resources --sourcedir "$out_dir/pages" --generate-source --target "$out_dir/ui_resources.c" "$xml"
