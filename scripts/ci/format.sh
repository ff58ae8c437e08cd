#!/usr/bin/env bash
# Every C and C++ file of the repository is formatted as .clang-format says: fails with
# the first differences clang-format reports. Fix with `clang-format -i FILE`.
set -euo pipefail
cd "$(dirname "$0")/../.."
echo "== clang-format --dry-run --Werror"
git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
echo "formatted: $(git ls-files '*.c' '*.cpp' '*.h' | wc -l) files"
