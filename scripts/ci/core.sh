#!/usr/bin/env bash
# The core library's checks that only CI runs: the suites of the binding, the routines,
# the companions, the lists, the Player and the headless site (the seeded re-entrancy
# test among them) under AddressSanitizer with UndefinedBehaviorSanitizer; then the
# play status poll and the Player's poll tick measured once, to prove that neither
# allocates and that an unchanged tick raises nothing.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs="$(nproc)"
asan="${CORE_ASAN_BUILD:-build-ci-asan}"
suites=(binding tools companions modinfo playlist player platform)

echo "== core tests with -fsanitize=address,undefined ($asan)"
source scripts/lib/sanitizer_build.bash
configure_sanitizer_build "$asan" address,undefined
cmake --build "$asan" -j "$jobs" --target "${suites[@]/%/_tests}" capi_tests songvane-engine
export ASAN_OPTIONS="detect_leaks=1 halt_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1"
for suite in "${suites[@]}"; do
  "$asan/bin/${suite}_tests" --gtest_brief=1
done
# The C API's own C program (not a GoogleTest suite): leaks and faults across the boundary.
"$asan/bin/capi_tests" "$asan/tests/capi/work"

build="${SONGVANE_BUILD_DIR:-build}"
cmake --build "$build" -j "$jobs" --target binding_bench player_bench multiplay_bench
check() {
  local program="$1" filter="$2" expect="$3" fault="$4"
  echo "== $program"
  local out
  out="$("$build/bin/$program" --benchmark_filter="$filter" --benchmark_min_time=0.05)"
  echo "$out"
  grep -Eq "$expect" <<<"$out" || {
    echo "$fault" >&2
    exit 1
  }
}
check binding_bench 'BM_GetPlayStatus$' 'BM_GetPlayStatus .*allocs_per_call=0( |$)' \
  "GetPlayStatus allocates"
check player_bench 'BM_PollTickUnchanged' 'BM_PollTickUnchanged .*allocs/tick=0 events=0' \
  "the Player's poll tick allocates or raises events"
check multiplay_bench 'AudioThreadAllocations8' \
  'engine_audio_thread_allocations=0 mixer_render_allocations=0' \
  "the audio thread allocates while eight plays run"
