#!/usr/bin/env bash
# Installs what the named steps need, from Debian's packages: tools/install-deps.sh [GROUP...]
# The groups and their packages are in tools/packages; with no group, everything that
# tools/test.sh uses (door, test, fuzz); --door is the same as "door" (tools/play.sh). Safe to run
# again: when every package is already there it asks the network nothing.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
groups=("$@")
[ ${#groups[@]} -eq 0 ] && groups=(door test fuzz)
[ "${groups[0]}" = "--door" ] && groups=(door)
packages=()
for group in "${groups[@]}"; do
  line=$(grep -E "^$group:" "$top/tools/packages") || { echo "no group \"$group\" in tools/packages" >&2; exit 2; }
  read -r -a names <<<"${line#*:}"
  packages+=("${names[@]}")
done
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
