#!/usr/bin/env bash
# Builds each release file twice, from two clones of the last commit at two
# paths of different lengths, at the same time, and compares them: the .deb, the two static
# tar.gz files and the Windows zip must each have one SHA-256, whoever
# builds them where. Prints the sums, so that anyone can compare them with a
# download.
# Usage: scripts/check_reproducible.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

build_release_files() {  # CLONE
  (
    cd "$1"
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
    export SOURCE_DATE_EPOCH
    cmake --preset default -DBUILD_TESTING=OFF >/dev/null
    cmake --build build -j "$(nproc)" >/dev/null
    (cd build && cpack -G DEB >/dev/null)
    cmake --workflow --preset static >/dev/null
    bash scripts/normalize_archive.sh build-static/trovik-log-parser-*.tar.gz
    cmake --workflow --preset static-aarch64 >/dev/null
    bash scripts/normalize_archive.sh build-static-aarch64/trovik-log-parser-*.tar.gz
    cmake --workflow --preset windows >/dev/null
    bash scripts/normalize_archive.sh build-windows/trovik-log-parser-*.zip
  )
}

sums_of() {  # CLONE
  (cd "$1" && sha256sum build/trovik-log-parser_*.deb build-static/trovik-log-parser-*.tar.gz \
    build-static-aarch64/trovik-log-parser-*.tar.gz build-windows/trovik-log-parser-*.zip)
}

first=$scratch/a
second=$scratch/another/clone/of/the/same/commit
mkdir -p "$(dirname "$second")"
git clone -q . "$first"
git clone -q . "$second"
# The two builds side by side: much of each (archives, links, cpack) runs
# on one processor. Each one's output is kept and shown if it fails.
build_release_files "$first" >"$scratch/first.log" 2>&1 &
first_build=$!
build_release_files "$second" >"$scratch/second.log" 2>&1 &
second_build=$!
failed=0
wait "$first_build" || { cat "$scratch/first.log" >&2 && failed=1; }
wait "$second_build" || { cat "$scratch/second.log" >&2 && failed=1; }
if ((failed)); then
  echo "reproducible: a clone's build failed" >&2
  exit 1
fi
echo "== release files of $(git log -1 --format=%h), built in two clones"
sums_of "$first"
if ! diff <(sums_of "$first") <(sums_of "$second"); then
  echo "reproducible: the two builds differ" >&2
  exit 1
fi
echo "reproducible: both clones give the same four files"
