#!/usr/bin/env bash
# The throughput benchmark: builds the release tool and the generator,
# generates five deterministic log sets under DATA_DIR (default
# build-bench/data): 1 GiB realistic, 1 GiB realistic with long lines and
# buyers picked evenly (one line in six over 64 bytes), 1 GiB
# replacement-heavy, 1 GiB of names crafted to collide in the index under a
# fixed key, 1 MiB realistic; and a sixth, one huge line: a sparse 5 GiB
# log of NUL bytes with two sales at its end. It times the tool against
# `wc -l` (pinned to one processor) on both realistic shapes with every
# processor the machine lets it have, with 4, with 2, and pinned to one;
# then the 1 MiB set and, for each processor count, the replacement-heavy
# and the crafted set against the realistic one (the same size, so the
# ratio is the cost per byte); then the huge line and the long lines on
# every processor against one. Each figure that has a target prints it
# beside the median ratio, with whether it is met.
# Usage: bash bench/run.sh [DATA_DIR] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
data=${1:-build-bench/data}
runs=${2:-5}
tool=build-bench/src/trovik-log-parser

cmake --workflow --preset bench >/dev/null

generate() {  # NAME KIND BYTES
  if [[ ! -f "$data/$1/loglist.txt" ]]; then
    mkdir -p "$data/$1"
    build-bench/bench/trovik-bench-generate "$data/$1" "$2" "$3"
  fi
}
generate realistic-1g realistic $((1 << 30))
generate long-1g long $((1 << 30))
generate replacement-1g replacement $((1 << 30))
generate crafted-1g crafted $((1 << 30))
generate realistic-1m realistic $((1 << 20))
if [[ ! -f "$data/huge-line/loglist.txt" ]]; then
  mkdir -p "$data/huge-line"
  truncate -s 5G "$data/huge-line/huge.log"
  printf '\n[09:02] Ann purchased 3 Red Box for ( 12)\n[09:05] Bob purchased 2 Lamp for ( 50)\n' \
    >>"$data/huge-line/huge.log"
  echo huge.log >"$data/huge-line/loglist.txt"
fi

# The targets: the tool against wc -l on each processor count, the dearer
# sets against the realistic one, several processors against one, and the
# peak resident memory in MiB.
wc_target() {
  case $1 in
    all) echo 0.5 ;;
    4) echo 1.5 ;;
    1) echo 4.5 ;;
    *) echo "" ;;
  esac
}
peak_target=6

usable=$(nproc)
counts=(all)
for count in 4 2 1; do
  if ((count <= usable)); then
    counts+=("$count")
  fi
done

target_option() {  # TARGET: the option, or nothing when there is none
  if [[ -n $1 ]]; then
    echo "--target=$1"
  fi
}

for set in realistic-1g long-1g; do
  for count in "${counts[@]}"; do
    # shellcheck disable=SC2046  # no option at all when there is no target
    python3 bench/compare.py --cpus "$count" $(target_option "$(wc_target "$count")") \
      --peak-target "$peak_target" "$tool" "$data/$set" "$runs"
  done
done
python3 bench/compare.py --cpus 1 --peak-target "$peak_target" "$tool" "$data/realistic-1m" "$runs"
for count in "${counts[@]}"; do
  replacement_target=
  if [[ $count != 2 ]]; then
    replacement_target=1.1
  fi
  # shellcheck disable=SC2046
  python3 bench/compare.py --between --cpus "$count" $(target_option "$replacement_target") \
    "$tool" "$data/realistic-1g" "$data/replacement-1g" "$runs"
  python3 bench/compare.py --between --cpus "$count" "$tool" \
    "$data/realistic-1g" "$data/crafted-1g" "$runs"
done
for set in huge-line long-1g; do
  python3 bench/compare.py --against-one --cpus all --target 1.1 "$tool" "$data/$set" "$runs"
done
