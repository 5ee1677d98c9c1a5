#!/usr/bin/env bash
# Installs what building and testing need, from Debian's packages: tools/install-deps.sh [--door]
# (--door: only what building the door needs, for tools/play.sh). Safe to run again: when every
# package is already there it asks the network nothing.
set -euo pipefail
# The second line: the word lists that tools/make_word_data reads (and the regeneration test with it).
# The third: the Debian package and its checks (dpkg-shlibdeps, lintian, man -l, file for CPack),
# and socat, with which the BBS tests start the door as ENiGMA's socket doors are started.
packages=(g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev faketime
  crashmail binkd
  wspanish hunspell-es hunspell-tools fortunes-es
  dpkg-dev lintian man-db file socat)
[ "${1:-}" = "--door" ] && packages=(g++ cmake ninja-build)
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
