#!/usr/bin/env bash
# The bash completion of songvane answers what a user types; the zsh one parses.
# completion_test.sh BASH_COMPLETION_FILE ZSH_COMPLETION_FILE
# Exits 77 (skipped) where bash-completion is not installed.
set -uo pipefail
framework=/usr/share/bash-completion/bash_completion
[[ -r $framework ]] || { echo "bash-completion is not installed"; exit 77; }
source "$framework"
source "$1"

failures=0
expect() {  # expect "LINE" "WORDS..."
  local line="$1" want="$2"
  COMP_LINE="$line"
  COMP_POINT=${#line}
  read -ra COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _songvane songvane "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  local got="${COMPREPLY[*]}"
  if [[ $got != "$want" ]]; then
    echo "\"$line\": got \"$got\", want \"$want\""
    failures=$((failures + 1))
  fi
}

expect "songvane ren" "render"
expect "songvane render --for" "--format --force"
expect "songvane render --format " "wav wav24 wavf flac raw"
expect "songvane render song.xm --interpolation s" "sinc"
expect "songvane play --sub" "--subsong"
expect "songvane play --rep" "--repeat"
expect "songvane info --j" "--json --jobs"
expect "songvane config " "list get set path --help"
expect "songvane config set Vo" "Volume"
expect "songvane config get Mix" "MixingMode MixRate MixBufLen"

if command -v zsh >/dev/null; then
  zsh -n "$2" || failures=$((failures + 1))
fi
exit $((failures > 0))
