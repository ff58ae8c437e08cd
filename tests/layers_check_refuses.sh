#!/usr/bin/env bash
# The include check refuses what runs against the layer table: an include from a layer
# to one it does not name (even one that a named layer names), and an arrow that no
# include uses. Each case runs the check on a scratch copy of the tree with one change.
#   tests/layers_check_refuses.sh <source-dir>
set -euo pipefail
source_dir="$(cd "$1" && pwd)"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/songvane-layers-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

failures=0
# case: a name, a change made inside the copy, the message the check must print
check_refuses() {
  local name="$1" change="$2" expected="$3" tree="$scratch/$1"
  mkdir -p "$tree"
  (cd "$source_dir" && cp -r --parents cmake/layers.txt README.md src include apps "$tree")
  (cd "$tree" && eval "$change")
  local out
  if out="$(bash "$source_dir/scripts/check_layers" "$tree" 2>&1)"; then
    echo "FAIL $name: the check passed"; failures=$((failures + 1)); return
  fi
  if ! grep -qF -- "$expected" <<<"$out"; then
    echo "FAIL $name: no \"$expected\" in:"; echo "$out"; failures=$((failures + 1)); return
  fi
  echo "ok   $name"
}

check_refuses "fileops includes the binding" \
  'echo "#include \"binding/binding.h\"" >> src/fileops/file_work.cpp' \
  'layer fileops may not include "binding/binding.h" (layer binding)'
check_refuses "automation includes the settings file" \
  'echo "#include \"companions/settings_file.h\"" >> src/automation/variant.cpp' \
  'layer automation may not include "companions/settings_file.h" (layer companions)'
check_refuses "player names a layer it does not include" \
  'sed -i "s/^\(player .*\)$/\1 modinfo/" cmake/layers.txt' \
  'layer player names modinfo, which none of its includes uses'

passed=$((3 - failures))
echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
