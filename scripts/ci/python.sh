#!/usr/bin/env bash
# The Python package in fresh virtual environments, offline: `pip install ./python`
# into a venv that sees Debian's NumPy and pytest, then the suite python/tests (run
# from outside the checkout, so that it imports the installed package); then into a
# bare venv without NumPy, where the package still installs and renders bytes. pytest's
# own exit codes are kept, and 5 (no test collected) fails too. Prints its CPU time.
set -euo pipefail
cd "$(dirname "$0")/../.."
root="$PWD"
build="$(realpath "${SONGVANE_BUILD_DIR:-build}")"
python=/usr/bin/python3  # Debian's, whose NumPy and pytest scripts/setup installs
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
start="$(awk '{print $14 + $15 + $16 + $17}' /proc/$$/stat)"

echo "== Python package: pip install ./python, then pytest"
cmake --build "$build" -j "${SONGVANE_JOBS:-$(nproc)}" --target songvane songvane-engine songvane-cli \
  songvane_capi_reference
"$python" -m venv --system-site-packages "$work/venv"
"$work/venv/bin/pip" install --no-index --quiet "$root/python"
mkdir -p "$work/home"
set +e
(cd "$work" && HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
  XDG_DATA_HOME="$work/home/.local/share" SONGVANE_BUILD_DIR="$build" \
  "$work/venv/bin/python" -m pytest -p no:cacheprovider -q "$root/python/tests")
status=$?
set -e
if [ "$status" -eq 5 ]; then
  echo "python: pytest collected no test" >&2
  exit 1
elif [ "$status" -ne 0 ]; then
  echo "python: pytest failed ($status)" >&2
  exit "$status"
fi

echo "== Python package in a venv without NumPy"
"$python" -m venv "$work/bare"
"$work/bare/bin/pip" install --no-index --quiet "$root/python"
mkdir -p "$work/songs"
"$build/bin/songvane_capi_reference" "$work/songs" >/dev/null
(cd "$work" && "$work/bare/bin/python" - "$work/songs/four.xm" <<'PY')
import sys
import songvane
data = songvane.render(sys.argv[1])
assert isinstance(data, bytes) and len(data) > 3.8 * 48000 * 4, len(data)
print(f"songvane {songvane.__version__}: {songvane.info(sys.argv[1]).title!r}, {len(data)} bytes")
PY

echo "python: $(( ($(awk '{print $14 + $15 + $16 + $17}' /proc/$$/stat) - start) / $(getconf CLK_TCK) )) CPU seconds"
