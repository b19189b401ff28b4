#!/usr/bin/env bash
# Surveillance point figures on the test LAN (16 camsim cameras): 20 stalls and drops with
# the time to notice each and to show a picture again; the pre-roll of alarm records before
# and after a reconnection; 16 displayed sub-streams and 4 recorded main streams on points
# beside the same streams on bare players.
#   bench/surveillpoint/run.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build/release}"
bin="$build/bin"
lan() {
  scripts/netns tests/net/testlan --camsim "$bin/camsim" --fleet bench/surveillpoint/fleet.json \
    -- "$bin/surveillpoint_bench" "$@"
}
lan --what cuts --count 20
lan --what prerecord --count 5
# Points and bare players side by side in turns, each in a process of its own.
for run in 1 2 3; do
  lan --what fleet --count 1 --seconds 30 --variant points
  lan --what fleet --count 1 --seconds 30 --variant bare
done
