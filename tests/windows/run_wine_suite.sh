#!/usr/bin/env bash
# The Windows build under wine: cross-builds the static .exe, runs the
# end-to-end tests against it (each report compared byte for byte with
# what the Linux build writes), compares the example report of both builds,
# and checks the Windows sharing rules. One wineserver stays up for the
# whole suite, so each case takes a fraction of a second.
# Usage: tests/windows/run_wine_suite.sh LINUX_BUILD_DIR   (with tests built)
set -euo pipefail
cd "$(dirname "$0")/../.."
linux_build=$(realpath "${1:-build}")
windows_build=$(realpath -m build-windows)

cmake --workflow --preset windows >/dev/null
bash scripts/normalize_archive.sh "$windows_build"/trovik-log-parser-*.zip
exe=$windows_build/src/trovik-log-parser.exe
holder=$windows_build/tests/windows/hold_file.exe

export WINEPREFIX=$windows_build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
wineserver -k 2>/dev/null || true
wineserver -p  # stays up until killed, for every wine call below
trap 'wineserver -k || true' EXIT
wineboot --init >/dev/null 2>&1 || true

passed=0
failed=0
check() {  # NAME CONDITION...
  local name=$1
  shift
  if "$@"; then
    echo "ok: $name"
    passed=$((passed + 1))
  else
    echo "FAILED: $name"
    failed=$((failed + 1))
  fi
}

echo "== end-to-end tests against the .exe"
check "end-to-end suite" env TROVIK_TOOL_WRAPPER=wine TROVIK_TOOL_BINARY="$exe" \
  ctest --test-dir "$linux_build" --output-on-failure -j "$(nproc)" -L windows

echo "== the example report from both builds"
scratch=$(mktemp -d)
cp -r examples "$scratch/linux" && cp -r examples "$scratch/windows"
rm -f "$scratch"/*/output.txt
(cd "$scratch/linux" && "$linux_build/src/trovik-log-parser")
(cd "$scratch/windows" && wine "$exe")
check "examples: Linux and Windows reports identical" \
  cmp "$scratch/linux/output.txt" "$scratch/windows/output.txt"

echo "== the .zip: its sum, and its .exe on the examples"
zip=$(ls "$windows_build"/trovik-log-parser-*.zip)
check "zip: its SHA-256 sum holds" \
  bash -c "cd '$windows_build' && sha256sum --check --quiet '$(basename "$zip").sha256'"
mkdir "$scratch/zip"
(cd "$scratch/zip" && unzip -q "$zip")
zipped_exe=$(find "$scratch/zip" -name trovik-log-parser.exe)
mkdir "$scratch/zipped" && cp "$(dirname "$zipped_exe")"/../share/doc/trovik-log-parser/examples/* "$scratch/zipped"/
(cd "$scratch/zipped" && wine "$zipped_exe")
check "zip: the .exe writes the example report byte for byte" \
  cmp "$scratch/zipped/output.txt" "$scratch/zipped/expected-output.txt"

echo "== a log held without read sharing fails to open"
mkdir "$scratch/held" && cd "$scratch/held"
printf 'held.log free.log\n' >loglist.txt
printf '] Ann purchased 1 Cup for ( 3)\n' >held.log
printf '] Bob purchased 1 Cup for ( 4)\n' >free.log
wine "$holder" held.log stop &
holder_pid=$!
for _ in $(seq 100); do [[ -e held.log.held ]] && break; sleep 0.1; done
wine "$exe" && status=0 || status=$?
touch stop
wait "$holder_pid" || true
check "held log: exit status 0" test "$status" -eq 0
check "held log: reported as not opened, the run goes on" \
  grep -q $'failed to open log file: held.log\r\nopenning log file: free.log\r\nTotal so far: 4\r\n' \
  <(tr -d '\0' <output.txt)
cd - >/dev/null

echo "== a read-only report is left as it was"
# Wine running as root writes through the read-only attribute, as root may
# write any file; so as root this case runs as an unprivileged user, with a
# wine prefix of its own.
home=$(mktemp -d)
mkdir "$home/run"
printf 'a.log\n' >"$home/run/loglist.txt"
printf 'old report\n' >"$home/run/output.txt"
cp "$exe" "$home/tool.exe"
as_user=()
if [[ $(id -u) -eq 0 ]]; then
  chown -R 65534:65534 "$home"
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
user_wine=("${as_user[@]}" env HOME="$home" WINEPREFIX="$home/prefix" WINEDEBUG=-all
  WINEDLLOVERRIDES="mscoree,mshtml=")
(cd "$home/run" && "${user_wine[@]}" wine cmd /c attrib +r output.txt >/dev/null 2>&1) || true
# The first command in a new prefix also sets the prefix up, and wine may
# still be finishing that after the command returns; let it end before the
# tool runs, so the tool never meets a half-made prefix.
"${user_wine[@]}" wineserver -w 2>/dev/null || true
(cd "$home/run" && "${user_wine[@]}" wine "$home/tool.exe" 2>"$home/stderr.txt") && status=0 || status=$?
"${user_wine[@]}" wineserver -k 2>/dev/null || true
check "read-only report: exit status 1" test "$status" -eq 1
check "read-only report: old content kept" grep -qx 'old report' "$home/run/output.txt"
check "read-only report: one line on standard error" \
  grep -q '^trovik-log-parser: cannot create output.txt: ' "$home/stderr.txt"
if [[ $status -ne 1 ]]; then
  echo "the tool's standard error under wine:"
  cat "$home/stderr.txt"
fi
rm -rf "$home"
rm -rf "$scratch"

echo "$passed passed, $failed failed"
test "$failed" -eq 0
