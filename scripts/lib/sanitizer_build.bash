# Sourced by the sanitizer checks in scripts/ci/: one way to configure a sanitizer
# build folder. clang at -O1 with line tables only builds about three times faster
# than gcc at -O2 with full debug information, and its reports still name file and
# line. The address build also carries the fuzz targets, so the core suites, the
# engine's tests and the fuzzers share one folder.
#
#   configure_sanitizer_build FOLDER SANITIZERS [more cmake arguments...]
configure_sanitizer_build() {
  local build="$1" sanitizers="$2"
  shift 2
  local flags="-O1 -gline-tables-only -DNDEBUG"
  local fuzz=OFF
  [[ "$sanitizers" == *address* ]] && fuzz=ON
  CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$flags" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$flags" \
    -DSONGVANE_SANITIZE="$sanitizers" -DSONGVANE_BUILD_FUZZ="$fuzz" -DSONGVANE_SIZE_OPTIMIZED=OFF \
    -DSONGVANE_BUILD_QT=OFF -DSONGVANE_BUILD_BENCH=OFF "$@" >/dev/null
}
