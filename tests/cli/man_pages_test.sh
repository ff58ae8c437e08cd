#!/usr/bin/env bash
# Every manual page formats without a warning from groff, and the songvane page names
# every option its --help lists.
# man_pages_test.sh SONGVANE_PROGRAM PAGE...
set -uo pipefail
command -v groff >/dev/null || { echo "groff is not installed"; exit 77; }
program="$1"
shift
failures=0
for page in "$@"; do
  warnings=$(groff -man -ww -z -Tutf8 "$page" 2>&1)
  if [[ -n $warnings ]]; then
    echo "$page: $warnings"
    failures=$((failures + 1))
  fi
done

songvane_page=""
for page in "$@"; do [[ $(basename "$page") == songvane.1 ]] && songvane_page="$page"; done
text=$(groff -man -Tutf8 -P-c -P-b -P-u "$songvane_page" 2>/dev/null | sed 's/\xe2\x80\x90/-/g')
for command in play info render config automation; do
  for option in $("$program" "$command" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    [[ $option == --help ]] && continue
    if ! grep -q -- "$option" <<<"$text"; then
      echo "songvane.1 does not describe $command $option"
      failures=$((failures + 1))
    fi
  done
done
exit $((failures > 0))
