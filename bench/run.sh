#!/usr/bin/env bash
# The throughput benchmark: builds the release tool and the generator,
# generates four deterministic log sets (1 GiB realistic, 1 GiB
# replacement-heavy, 1 GiB of names crafted to collide in the index under
# a fixed key, 1 MiB realistic) under DATA_DIR (default build-bench/data),
# and times the tool against `wc -l` on each, then the replacement-heavy
# and the crafted set against the realistic one (the same size, so the
# ratio is the cost per byte).
# Usage: bash bench/run.sh [DATA_DIR] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
data=${1:-build-bench/data}
runs=${2:-5}

cmake --workflow --preset bench >/dev/null

generate() {  # NAME KIND BYTES
  if [[ ! -f "$data/$1/loglist.txt" ]]; then
    mkdir -p "$data/$1"
    build-bench/bench/trovik-bench-generate "$data/$1" "$2" "$3"
  fi
}
generate realistic-1g realistic $((1 << 30))
generate replacement-1g replacement $((1 << 30))
generate crafted-1g crafted $((1 << 30))
generate realistic-1m realistic $((1 << 20))

for set in realistic-1g replacement-1g crafted-1g realistic-1m; do
  python3 bench/compare.py build-bench/src/trovik-log-parser "$data/$set" "$runs"
done
for set in replacement-1g crafted-1g; do
  python3 bench/compare.py --between build-bench/src/trovik-log-parser \
    "$data/realistic-1g" "$data/$set" "$runs"
done
