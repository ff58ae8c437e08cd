#!/usr/bin/env bash
# Another project takes Songvane both ways a CMake project does, and its program plays a
# song: find_package on an install of the test build (SONGVANE_BUILD_DIR, default build/),
# and the source tree through add_subdirectory (the core library and the engine built
# inside the parent's build, unoptimized to keep it short). tests/install/parent is the
# parent. Prints its CPU time at the end.
set -euo pipefail
cd "$(dirname "$0")/../.."
root="$PWD"
tests="${SONGVANE_BUILD_DIR:-build}"
jobs="$(nproc)"
work="$(mktemp -d "${TMPDIR:-/tmp}/songvane-parent-XXXXXX")"
trap 'rm -rf "$work"' EXIT
start="$(date +%s)"

song="$work/song.xm"
"$tests/bin/songvane_write_song" "$song" 1 16 >/dev/null
# The hosts read their settings from a home of their own.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$XDG_CONFIG_HOME"

echo "== a parent project with find_package(songvane) on an install"
cmake --install "$tests" --prefix "$work/prefix" >/dev/null
cmake -S tests/install/parent -B "$work/installed" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" \
  >/dev/null
cmake --build "$work/installed" -j "$jobs" >/dev/null
"$work/installed/parent_host" "$song"

echo "== a parent project with add_subdirectory(songvane)"
cmake -S tests/install/parent -B "$work/subdirectory" -G Ninja -DSONGVANE_SOURCE="$root" \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 -DCMAKE_C_FLAGS_DEBUG=-O0 \
  -DSONGVANE_BUILD_QT=OFF -DSONGVANE_SIZE_OPTIMIZED=OFF >/dev/null
cmake --build "$work/subdirectory" -j "$jobs" --target parent_host >/dev/null
"$work/subdirectory/parent_host" "$song"

times
echo "parent projects: $(( $(date +%s) - start )) s"
