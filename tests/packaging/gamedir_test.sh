#!/bin/sh
# quorvel-gamedir lays out a game directory of real files and refreshes its programs without
# touching the sysop's files, while a node runs from it: gamedir_test.sh GAMEDIR_COMMAND PROGRAM
set -eu
cmd=$1
program=$2
# Beside the program, so that --link can make hard links (one file system).
t=$(mktemp -d "$(dirname "$program")/gamedir-test.XXXXXX")
node=""
cleanup() {
  [ -z "$node" ] || kill "$node" 2>/dev/null || true
  rm -rf "$t"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}
dir=$t/doors/quorvel

"$cmd" "$dir" >/dev/null
[ -f "$dir/espqorv" ] && [ ! -L "$dir/espqorv" ] || fail "espqorv is not a regular file"
[ -x "$dir/espqorv" ] || fail "espqorv is not executable"
cmp -s "$program" "$dir/espqorv" || fail "espqorv is not the build's program"
for f in espqorv.cfg qqorv.esp puzzle.esp qqorvesp.ins IBBS_ESP.DOC espqorv-es.txt; do
  [ -f "$dir/$f" ] || fail "no shipped $f"
done
# The league's guide for the sysop is a DOS text: code page 437 (no UTF-8 pair of a Spanish letter,
# its own bytes for them), every line ended by CR LF.
doc=$dir/IBBS_ESP.DOC
LC_ALL=C grep -q "$(printf 'Gu\241a del sysop')" "$doc" || fail "IBBS_ESP.DOC is not code page 437"
if LC_ALL=C grep -q "$(printf '\303[\200-\277]')" "$doc"; then fail "IBBS_ESP.DOC holds UTF-8"; fi
[ "$(LC_ALL=C tr -cd '\n' <"$doc" | wc -c)" -gt 100 ] || fail "IBBS_ESP.DOC is short"
if LC_ALL=C grep -qv "$(printf '\r')$" "$doc"; then fail "IBBS_ESP.DOC has a line without CR LF"; fi
if [ "$(tail -c 2 "$doc" | od -An -c | tr -d ' ')" != '\r\n' ]; then fail "IBBS_ESP.DOC does not end in CR LF"; fi
[ ! -e "$dir/espqorv.txt" ] || fail "the Spanish kit texts are in use without the sysop's choice"
[ -z "$(find "$dir" -name '.*.new.*')" ] || fail "temporary files left"

# The sysop's own files, and a node that runs from the directory meanwhile.
printf '"Mi BBS"\r\n""\r\n0\r\n""\r\n""\r\n2\r\n3\r\n' >"$dir/espqorv.cfg"
printf 'scores\r\n' >"$dir/qqorv.sco"
printf '12-01-2026\r\n' >"$dir/qqorv.lst"
printf 'bulletin' >"$dir/ESPQQ1.ANS"
rm "$dir/qqorvesp.ins"
DOORKIT_CONSOLE=none "$dir/espqorv" </dev/null >/dev/null 2>&1 &
node=$!
sleep 0.3
kill -0 "$node" 2>/dev/null || fail "the node did not stay at its name prompt"
before=$(stat -c %i "$dir/espqorv")

"$cmd" "$dir" >/dev/null || fail "refresh failed while a node runs"
[ "$(stat -c %i "$dir/espqorv")" != "$before" ] || fail "the program was written over, not replaced"
kill -0 "$node" 2>/dev/null || fail "the running node died at the refresh"
cmp -s "$program" "$dir/espqorv" || fail "refresh did not put the build's program"
[ "$(cat "$dir/qqorv.sco")" = "$(printf 'scores\r\n')" ] || fail "the score file was touched"
grep -q 'Mi BBS' "$dir/espqorv.cfg" || fail "the sysop's espqorv.cfg was replaced"
[ "$(cat "$dir/qqorv.lst")" = "$(printf '12-01-2026\r\n')" ] || fail "the date file was touched"
[ "$(cat "$dir/ESPQQ1.ANS")" = "bulletin" ] || fail "the bulletin was touched"
[ -f "$dir/qqorvesp.ins" ] || fail "a missing shipped file was not put back"

# A symbolic link where the program should be becomes the program itself.
rm "$dir/espqorv"
ln -s "$program" "$dir/espqorv"
"$cmd" "$dir" >/dev/null
[ -f "$dir/espqorv" ] && [ ! -L "$dir/espqorv" ] || fail "a symbolic link was left as the program"

# --link: a hard link to the program on the same file system.
"$cmd" --link "$dir" >/dev/null
[ "$(stat -c %i "$dir/espqorv")" = "$(stat -c %i "$program")" ] || fail "--link made no hard link"

# --name: the BBS's name as the first item of a new espqorv.cfg, in code page 437, the rest of the
# shipped file as it is; an espqorv.cfg already there is never written over.
named=$t/doors/named
"$cmd" --name "La Cueva Ñ" "$named" >/dev/null
[ "$(head -n 1 "$named/espqorv.cfg" | od -An -c | tr -s ' ')" = "$(printf '"La Cueva \245"\r\n' | od -An -c | tr -s ' ')" ] ||
  fail "the new espqorv.cfg does not start with the BBS's name in code page 437: $(head -n 1 "$named/espqorv.cfg")"
"$cmd" "$t/doors/plain" >/dev/null
[ "$(tail -n +2 "$named/espqorv.cfg" | md5sum)" = "$(tail -n +2 "$t/doors/plain/espqorv.cfg" | md5sum)" ] ||
  fail "the rest of the new espqorv.cfg is not the shipped file's"
"$cmd" --name "Otra BBS" "$named" | grep -q "espqorv.cfg: kept" || fail "--name did not say the sysop's file was kept"
grep -q 'La Cueva' "$named/espqorv.cfg" || fail "--name wrote over an existing espqorv.cfg"
"$cmd" "$dir" --name "Mi Otra BBS" >/dev/null 2>&1 && fail "an option after the directory was accepted"
grep -q 'Mi BBS' "$dir/espqorv.cfg" || fail "the sysop's espqorv.cfg was replaced"
for bad in 'Dos "comillas"' '' 'Un € de más'; do
  rm -rf "$t/doors/bad"
  if "$cmd" --name "$bad" "$t/doors/bad" >/dev/null 2>&1; then fail "the name '$bad' was taken"; fi
  [ ! -e "$t/doors/bad/espqorv.cfg" ] || fail "the name '$bad' was refused after writing espqorv.cfg"
done

# Wrong use: no directory, or the programs' own directory.
if "$cmd" >/dev/null 2>&1; then fail "no directory was accepted"; fi
if "$cmd" "$(dirname "$program")" >/dev/null 2>&1; then fail "the programs' own directory was accepted"; fi
echo "ok"
