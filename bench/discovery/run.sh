#!/usr/bin/env bash
# Discovery figures on the test LAN, each beside its floor in the same run: bursts of 100,
# 1000 and 5000 replies (the exact ID set checked), lorvex-cli's CPU over 5000 devices, the
# query round trip, a liveness pass over 500 devices of which 50 are silent, and the idle
# CPU with 1000 devices listed.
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
for n in 100 1000 5000; do lan "$n" --what burst --runs 10; done
lan 5000 --what cli --runs 5 --cli "$bin/lorvex-cli"
lan 10 --what rtt --runs 15
lan 500 --what liveness --devices 500
lan 1000 --what idle --devices 1000 --runs 3
