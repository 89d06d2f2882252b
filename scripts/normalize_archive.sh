#!/usr/bin/env bash
# Rewrites release archives (.tar.gz or .zip) so that the same sources give
# the same bytes, wherever and by whom they are built: entries in name
# order, every time the last commit's (or SOURCE_DATE_EPOCH), owner and
# group 0, modes rwxr-xr-x for folders and programs and rw-r--r-- for the
# rest, no gzip name or time; then writes each one's .sha256 beside it
# again, in the form sha256sum --check reads.
# Usage: scripts/normalize_archive.sh ARCHIVE...
set -euo pipefail
cd "$(dirname "$0")/.."
epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}

for archive in "$@"; do
  archive=$(realpath "$archive")
  scratch=$(mktemp -d)
  case $archive in
    *.tar.gz) tar -xzf "$archive" -C "$scratch" ;;
    *.zip) (cd "$scratch" && unzip -q "$archive") ;;
    *) echo "normalize_archive: not a .tar.gz or .zip: $archive" >&2; exit 1 ;;
  esac
  find "$scratch" -mindepth 1 -type d -exec chmod 0755 {} +
  find "$scratch" -mindepth 1 -type f -perm /u+x -exec chmod 0755 {} +
  find "$scratch" -mindepth 1 -type f ! -perm /u+x -exec chmod 0644 {} +
  find "$scratch" -mindepth 1 -exec touch -h -d "@$epoch" {} +
  rm -f "$archive"
  case $archive in
    *.tar.gz)
      (cd "$scratch" && find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort |
        tar --create --no-recursion --files-from=- --format=gnu --owner=0 --group=0 \
          --numeric-owner --mtime="@$epoch") | gzip -9n >"$archive"
      ;;
    *.zip)
      (cd "$scratch" && find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort |
        TZ=UTC zip -q -X -@ "$archive")
      ;;
  esac
  rm -rf "$scratch"
  (cd "$(dirname "$archive")" && sha256sum "$(basename "$archive")" >"$(basename "$archive").sha256")
done
