#!/bin/sh
# Each manual page renders with man -l without a warning from groff, and has the sections a
# sysop looks for: check_man_pages.sh PAGE...
set -eu
status=0
for page in "$@"; do
  out=$(mktemp)
  err=$(mktemp)
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=all -E UTF-8 -l "$page" >"$out" 2>"$err" || {
    echo "$page: man -l failed"
    status=1
  }
  if [ -s "$err" ]; then
    echo "$page: warnings:"
    cat "$err"
    status=1
  fi
  for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" EXAMPLES "SEE ALSO"; do
    grep -q "^$section\$" "$out" || { echo "$page: no $section section"; status=1; }
  done
  case "$(basename "$page")" in
    espqorv.6)
      for section in "DROP FILES" ENVIRONMENT FILES; do
        grep -q "^$section\$" "$out" || { echo "$page: no $section section"; status=1; }
      done ;;
  esac
  rm -f "$out" "$err"
done
exit $status
