#!/usr/bin/env bash
# What CI checks of the Debian package: it builds and lintian finds no error (tools/package.sh),
# it installs with dpkg -i, a game directory laid out from it plays a session end to end, and
# removing the package (and purging it) leaves that game directory and its scores alone.
# Needs root (or sudo) for dpkg, and the release build's test_door_installed.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
deb=$("$top/tools/package.sh")
echo "== $deb"
$sudo dpkg -i "$deb" >/dev/null
gamedir=$(mktemp -d)
trap 'rm -rf "$gamedir"' EXIT
/usr/games/quorvel-gamedir "$gamedir/quorvel" >/dev/null
QV_INSTALLED_GAMEDIR="$gamedir/quorvel" "$top/build/tests/packaging/test_door_installed" --gtest_brief=1
cp "$gamedir/quorvel/qqorv.sco" "$gamedir/scores.before"
$sudo dpkg -r quorvel >/dev/null
$sudo dpkg -P quorvel >/dev/null 2>&1
for f in espqorv qorvibbs espqorv.cfg qqorv.esp puzzle.esp qqorvesp.ins IBBS_ESP.DOC qqorv.sco ESPQQ1.ANS; do
  [ -f "$gamedir/quorvel/$f" ] || { echo "removing the package took $f from the game directory" >&2; exit 1; }
done
cmp -s "$gamedir/scores.before" "$gamedir/quorvel/qqorv.sco" || { echo "removing the package changed the scores" >&2; exit 1; }
echo "package: installed, played from a game directory, removed; the game directory is intact"
