#!/usr/bin/env bash
# The engine's tests under ThreadSanitizer and under AddressSanitizer with
# UndefinedBehaviorSanitizer. Builds only the engine and its test program; the
# address build folder is the one the other sanitizer checks share.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs="$(nproc)"
source scripts/lib/sanitizer_build.bash
run() {
  local name="$1" sanitizers="$2"
  local build="build-ci-$name"
  echo "== engine tests with -fsanitize=$sanitizers ($build)"
  configure_sanitizer_build "$build" "$sanitizers"
  cmake --build "$build" -j "$jobs" --target playback_tests
  "$build/bin/playback_tests" --gtest_brief=1
}
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/playback/tsan.supp"
export ASAN_OPTIONS="detect_leaks=1 halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/playback/lsan.supp"
export UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1"
run tsan thread
run asan address,undefined
