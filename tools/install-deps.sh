#!/usr/bin/env bash
# Installs what the named steps need, from Debian's packages: tools/install-deps.sh [GROUP...]
# With no group, everything tools/test.sh uses (door, test, fuzz); --door is the same as "door"
# (tools/play.sh). Safe to run again: when every package is already there it asks the network
# nothing. The table below is the one place a package is named; a script that starts using a new
# program adds its package to its group here (tests/packaging/check_tool_packages.sh checks it).
set -euo pipefail
table=$(cat <<'PACKAGES'
door: g++ cmake ninja-build
test: pkg-config libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev faketime crashmail binkd wspanish hunspell-es hunspell-tools fortunes-es dpkg-dev lintian man-db file socat python3 iproute2 nftables vde2
fuzz: clang-16 libclang-rt-16-dev
pictures: ansilove
PACKAGES
)
# door: building the door alone (tools/play.sh).
# test: the tests and benchmarks (GoogleTest, Google Benchmark, libvterm as the caller's terminal,
#   libfaketime), the FidoNet chain (crashmail, binkd), the word lists that tools/make_word_data
#   reads, the Debian package and its checks (dpkg-shlibdeps, lintian, man -l, file for CPack), socat
#   (the BBS tests start the door as ENiGMA's socket doors are started), and the league simulator
#   (python3, ip, nft, vde_switch and wirefilter).
# fuzz: libFuzzer with its sanitizers (Debian 12's default clang 14 cannot compile two of the
#   game's files; tools/fuzz.sh uses clang 16).
# pictures: the README's pictures (tools/pictures.sh).
groups=("$@")
[ ${#groups[@]} -eq 0 ] && groups=(door test fuzz)
[ "${groups[0]}" = "--door" ] && groups=(door)
packages=()
for group in "${groups[@]}"; do
  line=$(grep -E "^$group:" <<<"$table") || { echo "no group \"$group\" in tools/install-deps.sh" >&2; exit 2; }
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
