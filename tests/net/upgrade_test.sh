#!/usr/bin/env bash
# lorvex-cli upgrade on the test LAN: a mixed fleet (plain, a wrong resume answer, a grain
# device, a rescue device) whose connections are cut at random offsets ends with every
# device holding a package SHA-256-identical to ours and running a new version; a device
# that refuses the login shows "Failed to connect" while the others go on.
set -euo pipefail
cli="$1"
fail() { echo "FAIL: $*" >&2; exit 1; }
ctl() { "$CAMSIM_BIN" ctl "$CAMSIM_CONTROL" "$1"; }
out="$TESTLAN_DIR/upgrade_out.json"
err="$TESTLAN_DIR/upgrade_err.txt"

package="$TESTLAN_DIR/fw.tgz"
head -c 3000000 /dev/urandom >"$package"
sha="$(sha256sum "$package" | cut -d' ' -f1)"

# One or two cuts per device at random offsets; the seed is printed so a failure repeats.
seed="${UPGRADE_TEST_SEED:-$RANDOM}"
echo "cut seed $seed"
python3 - "$seed" <<'PY' | while read -r line; do ctl "$line" >/dev/null; done
import json, random, sys
random.seed(int(sys.argv[1]))
for device in ["UP-000001", "UP-000002", "UP-000003", "WRONG", "GRAIN", "RESCUE"]:
    cuts = sorted(random.sample(range(1, 3000000), random.choice([1, 2])))
    print(json.dumps({"cmd": "upgrade", "device": device, "set": {"cut_at": cuts}}))
PY

printf 'secret\n' >"$TESTLAN_DIR/password"
set +e
"$cli" upgrade --package "$package" --all --user admin --password-file "$TESTLAN_DIR/password" \
  --wait-reboot --seconds 1.5 --json >"$out" 2>"$err"
rc=$?
set -e
[ $rc -eq 1 ] || fail "one refused device must give exit 1, got $rc: $(cat "$err")"
grep -q secret "$out" "$err" && fail "the password shows in the output"

python3 - "$out" <<'PY' || fail "results: $(cat "$out")"
import json, sys
results = {r["id"]: r for r in json.load(open(sys.argv[1]))}
assert set(results) == {"UP-000001", "UP-000002", "UP-000003", "WRONG", "GRAIN", "RESCUE", "REFUSE"}, results
assert not results["REFUSE"]["ok"] and results["REFUSE"]["message"] == "Failed to connect", results["REFUSE"]
for id, r in results.items():
    if id == "REFUSE":
        continue
    # A rescue device comes back on another port: it is found again by its search reply.
    want = "Succeeded to transfer upgrade file. Device rebooting" if id == "RESCUE" else "Succeeded to update"
    assert r["ok"] and r["message"] == want, r
    assert r["detail"].startswith("now runs V5."), r
PY

held="$(ctl '{"cmd":"upgrade"}')"
python3 - "$sha" "$held" <<'PY' || fail "camsim holds: $held"
import json, sys
sha = sys.argv[1]
devices = {d["id"]: d for d in json.loads(sys.argv[2])["devices"]}
for id, d in devices.items():
    u = d["upload"]
    if id == "REFUSE":
        assert u["connections"] == 0, d
        continue
    assert u["complete"] and not u["gap"] and u["sha256"] == sha, d
    assert u["cuts"] >= 1, d
    assert d["settings"]["cut_at"] == [], d   # every cut happened
    assert u["resumed"] >= 1 or id == "WRONG", d
    assert d["version"] != "V5.1.0", d
assert devices["WRONG"]["upload"]["plain"] >= 1, devices["WRONG"]
PY

# On a pipe the progress is plain lines; the table names the refusal.
set +e
"$cli" upgrade --package "$package" --id REFUSE --password-file "$TESTLAN_DIR/password" \
  --seconds 1 >"$out" 2>"$err"
rc=$?
set -e
[ $rc -eq 1 ] || fail "refused device alone: exit $rc"
grep -q 'REFUSE .*Failed to connect' "$out" || fail "table: $(cat "$out")"
grep -q '^REFUSE 192.168.77.143: Connecting device' "$err" || fail "progress lines: $(cat "$err")"
echo "upgrade test passed"
