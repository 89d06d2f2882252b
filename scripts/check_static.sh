#!/usr/bin/env bash
# Builds the static Linux tar.gz from a configured static build (the
# "static" or "static-aarch64" preset) and checks it: its SHA-256 sum; a
# binary with no dynamic section, so that it runs on any Linux of its
# processor; the licence, man page, README and changelog beside it; and the
# example logs' report byte for byte (under qemu-aarch64 for the arm64
# build on another processor).
# Usage: scripts/check_static.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build-static}")

rm -f "$build"/trovik-log-parser-*-static.tar.gz "$build"/trovik-log-parser-*-static.tar.gz.sha256
(cd "$build" && cpack -G TGZ >/dev/null)
archive=$(ls "$build"/trovik-log-parser-*-static.tar.gz)
bash scripts/normalize_archive.sh "$archive"
echo "built $(basename "$archive")"
(cd "$build" && sha256sum --check --quiet "$(basename "$archive").sha256")

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
tar -xzf "$archive" -C "$root"
top=$root/$(basename "$archive" .tar.gz)
tool=$top/bin/trovik-log-parser
if readelf --dynamic "$tool" | grep -q 'Dynamic section'; then
  echo "static: $tool has a dynamic section" >&2
  exit 1
fi
docs=$top/share/doc/trovik-log-parser
test -f "$docs/LICENSE" && test -f "$docs/README.md" && test -f "$docs/CHANGELOG.md" &&
  test -f "$top/share/man/man1/trovik-log-parser.1.gz"
readelf --program-headers "$tool" | grep -q GNU_RELRO
# A tool built for another processor runs under its emulator.
runner=()
if readelf --file-header "$tool" | grep -q 'Machine:.*AArch64' && [[ $(uname -m) != aarch64 ]]; then
  runner=(qemu-aarch64)
fi
mkdir "$root/run"
cp "$docs"/examples/* "$root/run"/
(cd "$root/run" && env -i "${runner[@]}" "$tool")
cmp "$root/run/output.txt" "$root/run/expected-output.txt"
echo "static: no dynamic section, its sum holds, runs the examples to their documented report"
