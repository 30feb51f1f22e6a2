#!/usr/bin/env bash
# Installs what the build and the tests need and is not on this machine yet: Debian packages,
# Node.js when missing, and the npm packages of the pages and of the linters.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

sudo_if_needed() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

wanted=$(grep -v '^\s*#' "$root/scripts/debian-packages.txt" | grep -v '^\s*$')
command -v node >/dev/null 2>&1 || wanted="$wanted nodejs npm"
missing=()
for package in $wanted; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing Debian packages: ${missing[*]}"
  sudo_if_needed apt-get update -qq
  sudo_if_needed env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The pages' packages, and ESLint and Prettier with the TypeScript their type-aware rules need.
for folder in ui tools/lint; do
  if [ ! -f "$root/$folder/node_modules/.package-lock.json" ] || [ "$root/$folder/package-lock.json" -nt "$root/$folder/node_modules/.package-lock.json" ]; then
    echo "Installing the npm packages of $folder"
    (cd "$root/$folder" && npm ci --no-audit --no-fund --loglevel=error)
  fi
done
