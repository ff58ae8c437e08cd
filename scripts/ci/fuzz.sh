#!/usr/bin/env bash
# Builds the three libFuzzer targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, runs each for a short while from the generated seed
# corpora and fails on the first finding. Prints the executions of each target.
#
#   SONGVANE_FUZZ_SECONDS    seconds per target (default 20)
#   SONGVANE_FUZZ_BUILD_DIR  build folder (default build-ci-asan)
#   SONGVANE_FUZZ_TARGETS    which targets (default: all three)
#   SONGVANE_FUZZ_FORKS      engine_load_fuzzer's worker processes (default 2)
#
# The engine's load path runs in libFuzzer's fork mode, which finds slow inputs (a
# module that holds a load for seconds) several times sooner; a load longer than its
# timeout (5 s, sanitizers included, against a bound of one second) is a finding.
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${SONGVANE_FUZZ_BUILD_DIR:-build-ci-asan}"  # shared with the other address checks
seconds="${SONGVANE_FUZZ_SECONDS:-20}"
targets=(${SONGVANE_FUZZ_TARGETS:-engine_load_fuzzer control_fuzzer text_fuzzer})

source scripts/lib/sanitizer_build.bash
configure_sanitizer_build "$build" address,undefined
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}" fuzz_corpus

# Sanitizer reports end the run so that libFuzzer counts them as findings.
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:abort_on_error=1:print_stacktrace=1}"
# The targets write module files for every input: keep them in memory when we can.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR="$(mktemp -d -p /dev/shm)"
else
  export TMPDIR="$(mktemp -d)"
fi
trap 'rm -rf "$TMPDIR"' EXIT

declare -A corpus_of=([engine_load_fuzzer]=engine_load [control_fuzzer]=control [text_fuzzer]=text)
forks="${SONGVANE_FUZZ_FORKS:-2}"
declare -A options_of=(
  [engine_load_fuzzer]="-fork=$forks -ignore_timeouts=0 -ignore_crashes=0 -ignore_ooms=0 -timeout=5"
  [control_fuzzer]="-timeout=10" [text_fuzzer]="-timeout=10")
findings="$build/fuzz/findings"
mkdir -p "$findings"
summary=()
status=0
for target in "${targets[@]}"; do
  seeds="$build/fuzz/corpus/${corpus_of[$target]}"
  work="$build/fuzz/work/$target"
  mkdir -p "$work"
  log="$build/fuzz/$target.log"
  echo "== $target: ${seconds}s from $seeds"
  # shellcheck disable=SC2086  # the options are words
  if "$build/bin/$target" -max_total_time="$seconds" ${options_of[$target]} -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$findings/$target-" "$work" "$seeds" >"$log" 2>&1; then
    result="no finding"
  else
    result="FINDING (see $log and $findings/)"
    status=1
    tail -n 60 "$log"
  fi
  execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
  # Fork mode reports no final stats: its last progress line counts the executions.
  [ -n "$execs" ] || execs="$(sed -n 's/^#\([0-9]*\): .*/\1/p' "$log" | tail -n 1)"
  summary+=("$(printf '%-20s %12s executions  %s' "$target" "${execs:-?}" "$result")")
done
echo "== fuzz summary"
printf '%s\n' "${summary[@]}"
exit "$status"
