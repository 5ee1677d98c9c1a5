#!/usr/bin/env bash
# Installs what is needed, builds, lays out gamedir/ and starts the door there in a local session.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/install-deps.sh"
"$top/tools/build.sh" release
dir=$("$top/tools/layout.sh")
cd "$dir"
exec ./espqorv "$@"
