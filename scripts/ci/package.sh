#!/usr/bin/env bash
# The Debian packages: builds them (scripts/package, a Release build of the installed
# targets only, in build-ci-package/), checks the libraries' exported symbols against
# the checked lists (scripts/check_exports), runs lintian on each (no error; every warning
# must be one docs/packaging.md lists with its reason), extracts each into a scratch
# root and there runs the command's --version, renders a song, and builds and runs the
# consumers (tests/install/consumer) against the extracted -dev packages. Prints its
# CPU time at the end.
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${PACKAGE_BUILD:-build-ci-package}"
export CMAKE_BUILD_PARALLEL_LEVEL="${SONGVANE_JOBS:-$(nproc)}"  # the consumers' build too
tests="${SONGVANE_BUILD_DIR:-build}"

echo "== Debian packages ($build)"
bash scripts/package "$build"
packages=("$build"/packages/*.deb "$build"/packages/*.ddeb)

echo "== exported symbols"
bash scripts/check_exports "$build/lib"

echo "== lintian"
report="$(lintian --tag-display-limit 0 "${packages[@]}" 2>&1 | grep -v 'running with root privileges' || true)"
echo "${report:-(nothing to report)}"
if grep -q '^E: ' <<<"$report"; then
  echo "lintian reports errors" >&2
  exit 1
fi
for tag in $(sed -nE 's/^W: [^:]+: ([a-z0-9-]+).*/\1/p' <<<"$report" | sort -u); do
  grep -q "\`$tag\`" docs/packaging.md || {
    echo "lintian warning $tag is not listed with its reason in docs/packaging.md" >&2
    exit 1
  }
done

echo "== dependencies the libraries' users need but dpkg-shlibdeps cannot see"
field() { dpkg-deb -f "$build/packages/$1"_*.deb "$2"; }
for need in "libsongvane0 Recommends libpulse0" "libsongvane0 Recommends libsdl2-2.0-0" \
  "libsongvane-qt-dev Depends qt6-base-dev" "songvane Depends libsndfile1"; do
  read -r package name wanted <<<"$need"
  grep -qw -- "$wanted" <<<"$(field "$package" "$name")" || {
    echo "$package lacks $name: $wanted ($(field "$package" "$name"))" >&2
    exit 1
  }
  echo "$package $name: $wanted"
done

echo "== the packages, extracted"
root="$build/root"
rm -rf "$root"
for deb in "$build"/packages/*.deb; do dpkg-deb -x "$deb" "$root"; done
libdir="$(cd "$root/usr/lib" && ls -d ./*-linux-gnu | sed 's|^\./|lib/|')"
# The packaged programs have no RUNPATH: installed, the libraries are in the linker's path.
run_env=(env -u SONGVANE_ENGINE "LD_LIBRARY_PATH=$root/usr/$libdir" "XDG_CONFIG_HOME=$root/config")
"${run_env[@]}" "$root/usr/bin/songvane" --version

cmake --build "$tests" --target songvane_write_song >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$tests/bin/songvane_write_song" "$work/song.xm" 2 16
"${run_env[@]}" "$root/usr/bin/songvane" render "$work/song.xm" -o "$work/song.wav"
[ "$(head -c 4 "$work/song.wav")" = RIFF ] && [ "$(stat -c %s "$work/song.wav")" -gt 10000 ] || {
  echo "the packaged songvane did not render the song" >&2
  exit 1
}
echo "rendered $(stat -c %s "$work/song.wav") bytes"

echo "== consumers against the extracted -dev packages"
# (Each header on its own is the ctest installed_package_builds_and_plays's job.)
cmake -DPREFIX="$PWD/$root/usr" -DLIBDIR="$libdir" -DEXPECT_RUNPATH=0 -DWITH_QT=1 -DEACH_HEADER=OFF \
  -DWORK="$PWD/$build/consume" -DCONSUMER="$PWD/tests/install/consumer" \
  -DWRITER="$PWD/$tests/bin/songvane_write_song" -DGENERATOR=Ninja \
  -P tests/install/install_and_consume.cmake
times
