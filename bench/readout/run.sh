#!/usr/bin/env bash
# The read-out of 500 devices, 50 of them silent: several at once beside one after another,
# the same fleet in the same run. bench/readout/run.sh [BUILD_DIR] [RUNS]  (build/release, 5)
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build/release}"
runs="${2:-5}"
bin="$build/bin"
scripts/netns tests/net/testlan --camsim "$bin/camsim" --camsim-arg=--count=500 \
  --camsim-arg=--solutions=nxp,grain,ingenic,anyka,mstar,vatics,hisi --camsim-arg=--p2p=0.5 \
  --camsim-arg=--subnet=192.168.64.1/17 --pc 192.168.1.5/17 \
  -- "$bin/readout_bench" --devices 500 --silent 50 --runs "$runs"
