#!/usr/bin/env bash
# Lays out every C++ file of the project by .clang-format: tools/format.sh [--check]
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--check" ]; then
  git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
else
  git ls-files '*.cpp' '*.h' | xargs clang-format -i
fi
