#!/usr/bin/env bash
# Builds the Debian package from a configured build and checks it without
# installing anything on this machine: its SHA-256 sum; lintian, which must
# report no error, no warning and no note of the informational kind, the
# overrides aside; and, extracted into a scratch root, that
# the tool writes the example logs' documented report byte for byte and
# that the man page, copyright file and changelog are where Debian's tools
# look for them.
# Usage: scripts/check_package.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")

rm -f "$build"/trovik-log-parser_*.deb "$build"/trovik-log-parser_*.deb.sha256
# Every time in the package is the last commit's, so that the same sources
# give the same package.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
export SOURCE_DATE_EPOCH
(cd "$build" && cpack -G DEB >/dev/null)
package=$(ls "$build"/trovik-log-parser_*.deb)
echo "built $(basename "$package")"
(cd "$build" && sha256sum --check --quiet "$(basename "$package").sha256")
dpkg-deb --info "$package" | grep -E '^ (Package|Version|Architecture|Maintainer|Depends|Section):'

lintian --display-info --fail-on error,warning,info --tag-display-limit 0 "$package"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$package" "$root"
docs=$root/usr/share/doc/trovik-log-parser
mkdir "$root/run"
cp "$docs"/examples/* "$root/run"/
(cd "$root/run" && "$root/usr/bin/trovik-log-parser")
cmp "$root/run/output.txt" "$root/run/expected-output.txt"
zcat "$root/usr/share/man/man1/trovik-log-parser.1.gz" | grep -q '^\.TH TROVIK-LOG-PARSER 1'
grep -q '^License: Expat' "$docs/copyright"
zcat "$docs/changelog.gz" | head -1 | grep -q '^trovik-log-parser ('
test -f "$docs/CHANGELOG.md"
# Full RELRO: the relocations read-only, every symbol bound at start.
readelf --program-headers "$root/usr/bin/trovik-log-parser" | grep -q GNU_RELRO
readelf --dynamic "$root/usr/bin/trovik-log-parser" | grep -q 'FLAGS.*BIND_NOW'
echo "package: lintian clean to its informational tags, hardened, its sum holds, runs the examples to their documented report"
