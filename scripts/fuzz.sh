#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each from its committed
# corpus (fuzz/corpus/NAME, regression inputs included) for SECONDS
# (default 60). New inputs go to a scratch copy, so the committed corpus
# stays as it is. Exits non-zero if any target finds a crash; the input is
# then left as build-fuzz/crash-*.
# Usage: scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

cmake --workflow --preset fuzz >/dev/null

status=0
# Inputs may grow past libFuzzer's default of 4 KiB where that is what
# reaches the code: a log larger than the read buffer, enough sales to fill
# both tables.
max_len_of() {
  case $1 in
    log_reader) echo 300000 ;;
    tallies) echo 65536 ;;
    *) echo 4096 ;;
  esac
}

for name in sale_line log_reader run tallies; do
  scratch=$(mktemp -d)
  cp fuzz/corpus/"$name"/* "$scratch"/
  echo "== fuzz_$name for ${seconds}s"
  log=build-fuzz/fuzz-$name.log
  result=0
  (cd build-fuzz && ./fuzz/fuzz_"$name" -max_total_time="$seconds" -print_final_stats=1 \
    -max_len="$(max_len_of "$name")" \
    -artifact_prefix="$PWD/crash-$name-" "$scratch") >"$log" 2>&1 || result=$?
  grep -E '^stat::(number_of_executed_units|new_units_added)|ERROR|SUMMARY' "$log" || true
  if [[ $result -ne 0 ]]; then
    echo "fuzz_$name failed with status $result: see $log and build-fuzz/crash-$name-*"
    status=1
  fi
  rm -rf "$scratch"
done
exit "$status"
