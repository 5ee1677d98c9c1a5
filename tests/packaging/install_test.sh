#!/bin/sh
# cmake --install puts the stripped programs, the shipped data, the manual pages, the documents
# and quorvel-gamedir where they belong, and the installed quorvel-gamedir lays out a game
# directory from that tree: install_test.sh BUILD_DIR DEST. Leaves DEST/gamedir for the
# whole-program test of an installed game.
set -eu
build=$1
dest=$2
fail() {
  echo "FAIL: $*"
  exit 1
}
rm -rf "$dest"
cmake --install "$build" --prefix "$dest/usr" --strip >/dev/null
u=$dest/usr
for f in lib/games/quorvel/espqorv games/quorvel-gamedir share/games/quorvel/espqorv.cfg \
  share/games/quorvel/qqorv.esp share/games/quorvel/puzzle.esp share/games/quorvel/qqorvesp.ins \
  share/games/quorvel/IBBS_ESP.DOC \
  share/games/quorvel/espqorv-es.txt \
  share/man/man6/espqorv.6.gz share/man/man6/quorvel-gamedir.6.gz share/doc/quorvel/copyright \
  share/doc/quorvel/changelog.gz share/doc/quorvel/README.md share/doc/quorvel/docs/sysop-guide.md \
  share/doc/quorvel/docs/pictures/menu.png \
  share/doc/quorvel/word-data.md share/doc/quorvel/examples/README.md \
  share/doc/quorvel/examples/coordinator/crashmail.prefs share/doc/quorvel/examples/coordinator/binkd.cfg \
  share/doc/quorvel/examples/hub/crashmail.prefs share/doc/quorvel/examples/hub/binkd.cfg \
  share/doc/quorvel/examples/node/crashmail.prefs share/doc/quorvel/examples/node/binkd.cfg; do
  [ -f "$u/$f" ] || fail "not installed: $f"
done
# The league utility, once the build has it, is installed and laid out beside the door.
if [ -x "$build/league/qorvibbs" ]; then
  [ -f "$u/lib/games/quorvel/qorvibbs" ] || fail "not installed: qorvibbs"
  [ -f "$u/share/man/man6/qorvibbs.6.gz" ] || fail "not installed: qorvibbs(6)"
fi
if readelf -S "$u/lib/games/quorvel/espqorv" | grep -qE '\.(debug_info|symtab)'; then
  fail "the installed program is not stripped"
fi
zcat "$u/share/man/man6/espqorv.6.gz" | cmp -s - "$(dirname "$0")/../../docs/man/espqorv.6" ||
  fail "the installed manual page is not the source's"
"$u/games/quorvel-gamedir" "$dest/gamedir" >/dev/null
for p in "$u"/lib/games/quorvel/*; do
  cmp -s "$p" "$dest/gamedir/$(basename "$p")" || fail "the game directory's $(basename "$p")"
done
echo "ok"
