#!/usr/bin/env bash
# clang-format and clang-tidy with the project's own config files.
# clang-tidy reads the compile commands of the "lint" preset's configure in
# build-lint: clang, Debug, every optional target, so each linted file has
# its real flags (a Release build's link-time optimisation flags are GCC's,
# which clang does not take). It is only configured, never built.
# Usage: scripts/lint.sh (scripts/format.sh fixes what clang-format finds)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=build-lint
cmake --preset lint >/dev/null

mapfile -t sources < <(git ls-files '*.cpp' '*.hpp')
clang-format --dry-run --Werror "${sources[@]}"

# The code states mechanisms; when something was measured, and what it
# gave, belong in doc/performance.md and in the notes of the work.
if dated=$(git grep -nE '20[0-9]{2}-[0-9]{2}' -- src CMakeLists.txt '*/CMakeLists.txt'); then
  echo "lint: a date in the code (keep it in doc/performance.md):"
  echo "$dated"
  exit 1
fi

# The Windows form of the platform seam only compiles against windows.h;
# the cross build checks it with -Werror instead.
# One clang-tidy a file, as many at once as there are processors.
if ! report=$(git ls-files 'src/*.cpp' 'bench/*.cpp' 'fuzz/*.cpp' |
  grep -v 'src/platform/windows.cpp' |
  xargs -P "$(nproc)" -n 1 clang-tidy -p "$build_dir" --quiet 2>&1); then
  grep -v -E '^[0-9]+ warnings? generated\.$' <<<"$report"
  exit 1
fi
echo "lint: clean"
