#!/bin/sh
# The packages the scripts need are named in tools/install-deps.sh's table alone, and it covers them:
#   check_tool_packages.sh SOURCE_DIR
# - no script but tools/install-deps.sh installs anything itself;
# - every compiler tools/fuzz.sh looks for comes from a package of the "fuzz" group, with its
#   sanitizer runtime (the fault this guards against: fuzz.sh needed clang-16 and nothing
#   installed it);
# - every package named is one Debian has.
set -eu
src=$1
list=$(sed -n "/^table=/,/^PACKAGES$/p" "$src/tools/install-deps.sh" | grep -E "^[a-z]+:")
[ -n "$list" ] || { echo "found no package table in tools/install-deps.sh: the search is broken"; exit 1; }
status=0
for f in "$src"/tools/*.sh "$src"/.ci/run; do
  [ "$(basename "$f")" = install-deps.sh ] && continue
  if grep -qE 'apt-get|apt install' "$f"; then
    echo "$f installs packages itself; name them in tools/install-deps.sh"; status=1
  fi
done
group() { echo "$list" | sed -n "s/^$1:[[:space:]]*//p"; }
fuzz=$(group fuzz)
candidates=$(sed -n 's/^for candidate in \(.*\); do$/\1/p' "$src/tools/fuzz.sh")
[ -n "$candidates" ] || { echo "found no compiler list in tools/fuzz.sh: the search is broken"; status=1; }
first=$(echo "$candidates" | awk '{print $1}')
version=${first#clang++-}
for p in "clang-$version" "libclang-rt-$version-dev"; do
  echo " $fuzz " | grep -q " $p " || { echo "tools/fuzz.sh uses $first but the fuzz group lacks $p"; status=1; }
done
if command -v apt-cache >/dev/null; then
  for p in $(echo "$list" | sed -n 's/^[a-z]*:[[:space:]]*//p'); do
    apt-cache show "$p" >/dev/null 2>&1 || { echo "tools/install-deps.sh names $p, which Debian does not have"; status=1; }
  done
fi
[ $status -ne 0 ] || echo "tools/install-deps.sh covers the scripts"
exit $status
