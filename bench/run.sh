#!/usr/bin/env bash
# The throughput benchmark: builds the release tool and the generator,
# generates five deterministic log sets under DATA_DIR (default
# build-bench/data): 1 GiB realistic, 1 GiB realistic with long lines and
# buyers picked evenly (one line in six over 64 bytes), 1 GiB
# replacement-heavy, 1 GiB of names crafted to collide in the index under a
# fixed key, 1 MiB realistic. It times the tool against `wc -l` (pinned to
# one processor) on both realistic shapes with every processor the machine
# lets it have, with 4, with 2, and pinned to one; then the 1 MiB set and,
# for each processor count, the replacement-heavy and the crafted set
# against the realistic one (the same size, so the ratio is the cost per
# byte).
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

usable=$(nproc)
counts=(all)
for count in 4 2 1; do
  if ((count <= usable)); then
    counts+=("$count")
  fi
done

for set in realistic-1g long-1g; do
  for count in "${counts[@]}"; do
    python3 bench/compare.py --cpus "$count" "$tool" "$data/$set" "$runs"
  done
done
python3 bench/compare.py --cpus 1 "$tool" "$data/realistic-1m" "$runs"
for count in "${counts[@]}"; do
  for set in replacement-1g crafted-1g; do
    python3 bench/compare.py --between --cpus "$count" "$tool" \
      "$data/realistic-1g" "$data/$set" "$runs"
  done
done
