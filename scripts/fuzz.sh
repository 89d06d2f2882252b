#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each from its committed
# corpus (fuzz/corpus/NAME, regression inputs included) for SECONDS
# (default 60), all four at once. New inputs go to a scratch copy, so the
# committed corpus stays as it is. Exits non-zero if any target finds a crash; the input is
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

# One target, from a scratch copy of its corpus; its status is its own.
fuzz_one() {
  local name=$1 scratch log result=0
  scratch=$(mktemp -d)
  cp fuzz/corpus/"$name"/* "$scratch"/
  log=build-fuzz/fuzz-$name.log
  (cd build-fuzz && ./fuzz/fuzz_"$name" -max_total_time="$seconds" -print_final_stats=1 \
    -max_len="$(max_len_of "$name")" \
    -artifact_prefix="$PWD/crash-$name-" "$scratch") >"$log" 2>&1 || result=$?
  rm -rf "$scratch"
  return "$result"
}

# The targets side by side, each on a processor of its own where there
# are enough; each still runs for SECONDS. Their reports follow in a fixed
# order.
targets=(sale_line log_reader run tallies)
declare -A pids
for name in "${targets[@]}"; do
  fuzz_one "$name" &
  pids[$name]=$!
done
for name in "${targets[@]}"; do
  result=0
  wait "${pids[$name]}" || result=$?
  echo "== fuzz_$name for ${seconds}s"
  grep -E '^stat::(number_of_executed_units|new_units_added)|ERROR|SUMMARY' \
    "build-fuzz/fuzz-$name.log" || true
  if [[ $result -ne 0 ]]; then
    echo "fuzz_$name failed with status $result: see build-fuzz/fuzz-$name.log and build-fuzz/crash-$name-*"
    status=1
  fi
done
exit "$status"
