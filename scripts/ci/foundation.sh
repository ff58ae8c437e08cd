#!/usr/bin/env bash
# The foundation's checks that only CI runs: its test programs (binding, routines,
# companions, lists) under AddressSanitizer with UndefinedBehaviorSanitizer, and the
# play status poll measured once to prove it allocates nothing.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs="$(nproc)"
asan="${FOUNDATION_ASAN_BUILD:-build-ci-asan}"
suites=(engine tools companions modinfo playlist)

echo "== foundation tests with -fsanitize=address,undefined ($asan)"
cmake -S . -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSONGVANE_SANITIZE=address,undefined -DSONGVANE_BUILD_QT=OFF -DSONGVANE_BUILD_BENCH=OFF >/dev/null
cmake --build "$asan" -j "$jobs" --target "${suites[@]/%/_tests}"
export ASAN_OPTIONS="detect_leaks=1 halt_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1"
for suite in "${suites[@]}"; do
  "$asan/bin/${suite}_tests" --gtest_brief=1
done

build="${SONGVANE_BUILD_DIR:-build}"
echo "== play status poll ($build/bin/binding_bench)"
cmake --build "$build" -j "$jobs" --target binding_bench
out="$("$build/bin/binding_bench" --benchmark_filter='BM_GetPlayStatus$' --benchmark_min_time=0.05)"
echo "$out"
grep -Eq 'BM_GetPlayStatus .*allocs_per_call=0( |$)' <<<"$out" || {
  echo "GetPlayStatus allocates" >&2
  exit 1
}
