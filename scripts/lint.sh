#!/usr/bin/env bash
# clang-format and clang-tidy with the project's own config files.
# Usage: scripts/lint.sh BUILD_DIR   (a configured build with compile_commands.json)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}

mapfile -t sources < <(git ls-files '*.cpp' '*.hpp')
clang-format --dry-run --Werror "${sources[@]}"

# The Windows form of the file-system seam only compiles against windows.h;
# the cross build checks it with -Werror instead.
mapfile -t tidy_sources < <(git ls-files 'src/*.cpp' 'bench/*.cpp' 'fuzz/*.cpp' |
  grep -v 'file_system_windows.cpp')
if ! report=$(clang-tidy -p "$build_dir" --quiet "${tidy_sources[@]}" 2>&1); then
  grep -v -E '^[0-9]+ warnings? generated\.$' <<<"$report"
  exit 1
fi
echo "lint: clean"
