#!/usr/bin/env bash
# lorvex-cli's batch operations on the test LAN: the PC has two interfaces and no default
# route, ten devices sit on the second one. dhcp reaches exactly the selected devices,
# set-ip moves every one of them to its consecutive address, and the exit codes hold.
set -euo pipefail
cli="$1"
fail() { echo "FAIL: $*" >&2; exit 1; }
has() { grep "$@" >/dev/null; }  # reads to the end: an early exit would break the writer under pipefail
ctl() { "$CAMSIM_BIN" ctl "$CAMSIM_CONTROL" "$1"; }
state() { ctl '{"cmd":"get","device":"*"}'; }
mark() { ctl "{\"cmd\":\"mark\",\"text\":\"$1\"}" >/dev/null; }
# The commands (or IP settings) camsim received after a mark, as "ID payload-field" lines.
received() {
  python3 - "$CAMSIM_LOG" "$1" "$2" <<'PY'
import json, sys
log, mark, kind = sys.argv[1:]
after = False
for line in open(log, encoding="utf-8"):
    d = json.loads(line)
    if d.get("dir") == "mark" and d.get("text") == mark:
        after = True
    elif after and d.get("dir") == "in" and d.get("kind") == kind:
        print(d.get("id", ""), d.get("command", d.get("payload", "")).replace("\r\n", " "))
PY
}
run() { set +e; "$@" >/tmp/cli_batch_out.$$ 2>/tmp/cli_batch_err.$$; rc=$?; set -e; }
trap 'rm -f /tmp/cli_batch_out.$$ /tmp/cli_batch_err.$$' EXIT

[ "${TESTLAN_DEFAULT_ROUTE:-}" = none ] || fail "the LAN must have no default route"
before="$(state)"

# dhcp over one subnet: the ten devices there, and nobody else.
mark dhcp
run "$cli" dhcp on --subnet 10.77.0.0/24 --seconds 1.5 --json
[ $rc -eq 0 ] || fail "dhcp exit $rc: $(cat /tmp/cli_batch_err.$$)"
python3 - /tmp/cli_batch_out.$$ <<'PY' || fail "dhcp results: $(cat /tmp/cli_batch_out.$$)"
import json, sys
results = json.load(open(sys.argv[1]))
assert len(results) == 10, results
assert all(r["ok"] and r["message"] == "Succeeded to set DHCP" for r in results), results
assert all(r["id"].startswith("N-") and r["address"].startswith("10.77.0.") for r in results), results
PY
sleep 0.3
got="$(received dhcp command | grep 'ethdhcp 1' | cut -d' ' -f1 | sort -u)"
want="$(python3 -c 'import json,sys; print("\n".join(sorted(d["id"] for d in json.loads(sys.argv[1])["devices"] if d["ip"].startswith("10.77.0."))))' "$before")"
[ "$(echo "$want" | wc -l)" -eq 10 ] || fail "the fleet: $before"
[ "$got" = "$want" ] || fail "dhcp reached: [$got], expected: [$want]"

# Exit codes: a device that is not there, a refused text, a missing confirmation.
run "$cli" ptz on --id NOSUCH --seconds 1
[ $rc -eq 1 ] || fail "a missing device must exit 1, got $rc"
has 'NOSUCH .*not found' /tmp/cli_batch_out.$$ || fail "not-found row: $(cat /tmp/cli_batch_out.$$)"
run "$cli" name --id S-1 --name 'Gate#ID=S-2' --type IPC
[ $rc -eq 2 ] || fail "an unsafe name must exit 2, got $rc"
run "$cli" restore --id S-1 --seconds 1
[ $rc -eq 2 ] || fail "restore without --yes must exit 2, got $rc"
mark noyes
run "$cli" set-ip --subnet 10.77.0.0/24 --start 10.77.0.215 --gateway 10.77.0.1 --seconds 1.5
[ $rc -eq 2 ] || fail "set-ip over ten devices without --yes must exit 2, got $rc"
sleep 0.3
[ -z "$(received noyes ipset)" ] || fail "set-ip sent without --yes"

# set-ip over the ten devices on the second interface, with no default route.
run "$cli" set-ip --subnet 10.77.0.0/24 --start 10.77.0.215 --gateway 10.77.0.1 --yes --seconds 1.5
[ $rc -eq 0 ] || fail "set-ip exit $rc: $(cat /tmp/cli_batch_err.$$) $(cat /tmp/cli_batch_out.$$)"
sleep 0.3
python3 - "$before" "$(state)" <<'PY' || fail "addresses after set-ip"
import json, sys
before = {d["id"]: d["ip"] for d in json.loads(sys.argv[1])["devices"]}
after = {d["id"]: d["ip"] for d in json.loads(sys.argv[2])["devices"]}
moved = sorted((k for k, ip in before.items() if ip.startswith("10.77.0.")),
               key=lambda k: tuple(int(p) for p in before[k].split(".")))
hosts = [215, 216] + list(range(218, 226))
expected = {k: "10.77.0.%d" % h for k, h in zip(moved, hosts)}
assert len(moved) == 10, moved
for k in moved:
    assert after[k] == expected[k], (k, before[k], after[k], expected[k])
for k in before:
    if k not in moved:
        assert after[k] == before[k], (k, before[k], after[k])
PY

# With --id the devices take their addresses in the order the IDs were given.
run "$cli" set-ip --id S-2 --id S-1 --start 192.168.77.231 --gateway 192.168.77.1 --yes --seconds 1.5
[ $rc -eq 0 ] || fail "set-ip by ID exit $rc: $(cat /tmp/cli_batch_err.$$)"
sleep 0.3
python3 - "$(state)" <<'PY' || fail "addresses after set-ip by ID"
import json, sys
after = {d["id"]: d["ip"] for d in json.loads(sys.argv[1])["devices"]}
assert after["S-2"] == "192.168.77.231" and after["S-1"] == "192.168.77.232", after
PY
echo "cli batch ok"
