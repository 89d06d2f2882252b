#!/usr/bin/env bash
# Builds the four release artifacts, each with its SHA-256 sum beside it,
# and checks each one as CI does:
#   build/trovik-log-parser_VERSION_amd64.deb             (Debian, Ubuntu)
#   build-static/trovik-log-parser-VERSION-linux-x86_64-static.tar.gz
#   build-static-aarch64/trovik-log-parser-VERSION-linux-aarch64-static.tar.gz
#   build-windows/trovik-log-parser-VERSION-win64.zip     (Windows)
# Needs what .ci/run installs (lintian, mingw-w64, the arm64 cross compiler
# and qemu-aarch64, wine for the last check).
# Usage: scripts/release.sh
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --workflow --preset deb
bash scripts/check_package.sh build
cmake --workflow --preset static
bash scripts/check_static.sh build-static
cmake --workflow --preset static-aarch64
bash scripts/check_static.sh build-static-aarch64
cmake --workflow --preset windows
bash scripts/normalize_archive.sh build-windows/trovik-log-parser-*.zip

echo "== release artifacts and their sums"
for sum in build/trovik-log-parser_*.deb.sha256 build-static/trovik-log-parser-*.tar.gz.sha256 \
  build-static-aarch64/trovik-log-parser-*.tar.gz.sha256 \
  build-windows/trovik-log-parser-*.zip.sha256; do
  (cd "$(dirname "$sum")" && sha256sum --check "$(basename "$sum")")
done
