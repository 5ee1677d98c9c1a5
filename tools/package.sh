#!/usr/bin/env bash
# Builds the Debian package: tools/package.sh. The package lands in build-package/package/ and
# lintian checks it (any error fails the build). An optimised build of the programs only, with
# Debian's own compiler and linker flags (dpkg-buildflags: hardening included).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir="$top/build-package"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"
cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" -DQV_TESTS=OFF -DQV_BENCH=OFF >/dev/null
cmake --build "$dir" >&2
rm -f "$dir"/package/*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
deb=$(ls "$dir"/package/*.deb)
# Tags lintian knows to be wrong for this package: none so far. Errors fail, warnings are shown.
set +e
report=$(lintian --fail-on error --tag-display-limit 0 "$deb" 2>&1)
status=$?
set -e
printf '%s\n' "$report" | grep -v "running with root privileges" >&2 || true
[ "$status" -eq 0 ] || { echo "lintian reports errors" >&2; exit 1; }
echo "$deb"
