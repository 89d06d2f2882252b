#!/usr/bin/env bash
# Builds the Debian package from a configured build, installs it with dpkg,
# runs the installed tool on the installed example logs, checks the man
# page is where man looks, and removes the package again.
# Usage: scripts/check_package.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")

rm -f "$build"/trovik-log-parser_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
package=$(ls "$build"/trovik-log-parser_*.deb)
echo "built $(basename "$package")"
dpkg-deb --info "$package" | grep -E '^ (Package|Version|Architecture|Depends|Section):'

dpkg -i "$package" >/dev/null
trap 'dpkg -r trovik-log-parser >/dev/null 2>&1 || true' EXIT
scratch=$(mktemp -d)
cp /usr/share/doc/trovik-log-parser/examples/* "$scratch"/
(cd "$scratch" && trovik-log-parser)
cmp "$scratch/output.txt" "$scratch/expected-output.txt"
test -f /usr/share/man/man1/trovik-log-parser.1.gz
zcat /usr/share/man/man1/trovik-log-parser.1.gz | grep -q '^\.TH TROVIK-LOG-PARSER 1'
rm -rf "$scratch"
echo "package: installs, runs the examples to their documented report, has its man page"
