#!/usr/bin/env bash
# The Player's checks that only CI runs: its test programs (player, platform) under
# AddressSanitizer with UndefinedBehaviorSanitizer (the seeded re-entrancy test among
# them), and the poll tick measured once to prove it allocates and raises nothing.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs="$(nproc)"
asan="${PLAYER_ASAN_BUILD:-build-ci-asan}"
suites=(player platform)

echo "== player tests with -fsanitize=address,undefined ($asan)"
cmake -S . -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSONGVANE_SANITIZE=address,undefined -DSONGVANE_BUILD_QT=OFF -DSONGVANE_BUILD_BENCH=OFF >/dev/null
cmake --build "$asan" -j "$jobs" --target "${suites[@]/%/_tests}" songvane-engine
export ASAN_OPTIONS="detect_leaks=1 halt_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1"
for suite in "${suites[@]}"; do
  "$asan/bin/${suite}_tests" --gtest_brief=1
done

build="${SONGVANE_BUILD_DIR:-build}"
echo "== poll tick ($build/bin/player_bench)"
cmake --build "$build" -j "$jobs" --target player_bench
out="$("$build/bin/player_bench" --benchmark_min_time=0.05)"
echo "$out"
grep -Eq 'BM_PollTickUnchanged .*allocs/tick=0 events=0' <<<"$out" || {
  echo "the Player's poll tick allocates or raises events" >&2
  exit 1
}
