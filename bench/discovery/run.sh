#!/usr/bin/env bash
# Discovery figures on the test LAN: bursts of 100, 1000 and 5000 replies, the query round
# trip and a liveness pass over 500 devices of which 50 are silent.
#   bench/discovery/run.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build/release}"
bin="$build/bin"
lan() {
  local count="$1"; shift
  scripts/netns tests/net/testlan --camsim "$bin/camsim" --camsim-arg=--count="$count" \
    --camsim-arg=--subnet=192.168.64.1/17 --pc 192.168.1.5/17 \
    -- "$bin/discovery_bench" "$@"
}
for n in 100 1000 5000; do lan "$n" --what burst --devices "$n" --runs 10; done
lan 10 --what rtt --runs 200
lan 500 --what liveness --devices 500
