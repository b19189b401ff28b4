#!/usr/bin/env bash
# lorvex-cli on the test LAN: discover as a table and as JSON, query with a reply and without,
# refused arguments, and a device with hostile texts.
set -euo pipefail
cli="$1"
fail() { echo "FAIL: $*" >&2; exit 1; }
has() { grep "$@" >/dev/null; }  # reads to the end: an early exit would break the writer under pipefail

table="$("$cli" discover --seconds 1.5 2>/dev/null)"
[ "$(echo "$table" | wc -l)" -eq 8 ] || fail "expected a header and 7 rows, got: $table"
echo "$table" | head -1 | has '^IP  *ID  *Name' || fail "header: $(echo "$table" | head -1)"
echo "$table" | sed -n 2p | has '^10\.77\.0\.201  *B-1 ' || fail "address order: $table"

json="$("$cli" discover --seconds 1.5 --json 2>/dev/null)"
python3 - "$json" <<'PY' || fail "json: $json"
import json, sys
devices = json.loads(sys.argv[1])
assert len(devices) == 7, len(devices)
wifi = next(d for d in devices if d["ID"] == "WIFI")
assert wifi["IP"] == wifi["WifiIP"] == "192.168.77.240", wifi
assert next(d for d in devices if d["ID"] == "A-100")["Name"] == "Kapı 北门"
PY

csv="$("$cli" discover --seconds 1.5 --csv 2>/dev/null)"
python3 - "$csv" "$json" <<'PY' || fail "csv: $csv"
import csv, io, json, sys
rows = list(csv.DictReader(io.StringIO(sys.argv[1], newline="")))
devices = {d["ID"]: d for d in json.loads(sys.argv[2])}
assert len(rows) == len(devices) == 7, (len(rows), len(devices))
for row in rows:
    d = devices[row["ID"]]
    assert (row["IP"], row["Name"], row["WiFi IP"], row["Solution"]) == \
        (d["IP"], d["Name"], d["WifiIP"], d["Solution"]), (row, d)
assert sys.argv[1].startswith("IP,ID,Name,"), sys.argv[1][:40]
PY
"$cli" discover --csv --json >/dev/null 2>&1 && fail "--csv with --json must be refused"

reply="$("$cli" query --id A-9 --address 192.168.77.209 version -act list)"
echo "$reply" | has '^\[Success\]' || fail "query reply: $reply"
set +e
"$cli" query --id NOSUCH version -act list >/dev/null 2>&1; [ $? -eq 1 ] || fail "no reply must exit 1"
"$cli" query --id 'A-9#ID=B-1' version -act list >/dev/null 2>&1; [ $? -eq 2 ] || fail "unsafe ID must exit 2"
"$cli" query >/dev/null 2>&1; [ $? -eq 2 ] || fail "missing --id must exit 2"
"$cli" discover --seconds abc >/dev/null 2>&1; [ $? -eq 2 ] || fail "bad --seconds must exit 2"
# Refused before anything is sent: exit 2 with the reason, at once (NaN once meant "no limit").
refused() {
  local why="$1"; shift
  err="$(timeout 10 "$cli" "$@" 2>&1 >/dev/null)"; rc=$?
  [ $rc -eq 2 ] || fail "$* must exit 2, got $rc"
  echo "$err" | has -- "$why" || fail "$*: expected '$why' in: $err"
}
for v in nan -nan inf -inf 1e999 0.4 3601; do refused "is not a number" discover --seconds "$v"; done
for v in 0 3601 nan; do refused "is not a number" discover --probes "$v"; done
for a in 999.1.1.1 abc ::1 ''; do
  refused "is not an IPv4 address" query --id A-9 --address "$a" version -act list
done
refused "device ID is empty" query --id '' version -act list
# More than a datagram holds: a network failure with its reason, not "no reply from device".
big="$(python3 -c 'print("x" * 70000)')"
err="$("$cli" query --id A-9 --address 192.168.77.209 version -act list "$big" 2>&1 >/dev/null)"; rc=$?
[ $rc -eq 1 ] || fail "an oversized command must exit 1, got $rc: $err"
echo "$err" | has "could not be sent: Message too long" || fail "oversized command: $err"

# A device whose texts carry a line feed and escape sequences: they cannot forge a table row or
# reach the terminal, and a query reply is escaped unless --raw.
evil_device='{"id":"EVIL\u001b[2J","ip":"192.168.77.230","name":"x\n10.0.0.66  FAKE\u001b]0;owned\u0007\u009b31m\\"}'
"$CAMSIM_BIN" ctl "$CAMSIM_CONTROL" "{\"cmd\":\"add\",\"devices\":$evil_device}" >/dev/null || fail "camsim add"
table="$("$cli" discover --seconds 1.5 2>/dev/null)"
[ "$(echo "$table" | wc -l)" -eq 9 ] || fail "a name forged rows: $table"
printf '%s' "$table" | LC_ALL=C has $'[\x01-\x09\x0b-\x1f\x7f]' && fail "control bytes in the table"
printf '%s' "$table" | LC_ALL=C has $'\xc2[\x80-\x9f]' && fail "C1 characters in the table"
evil='192.168.77.230  EVIL\x1b[2J  x\n10.0.0.66  FAKE\x1b]0;owned\x07\u009b31m\\  '
echo "$table" | has -F "$evil" || fail "escaped row: $table"
json="$("$cli" discover --seconds 1.5 --json 2>/dev/null)"
python3 - "$json" <<'PY' || fail "json of the hostile device: $json"
import json, sys
d = next(d for d in json.loads(sys.argv[1]) if d["IP"] == "192.168.77.230")
assert d["Name"] == "x\n10.0.0.66  FAKE\x1b]0;owned\x07\x9b31m\\", d["Name"]
assert d["ID"] == "EVIL\x1b[2J", d["ID"]
PY
reply="$("$cli" query --id $'EVIL\x1b[2J' --address 192.168.77.230 version -act list)"
printf '%s' "$reply" | LC_ALL=C has $'\x1b' && fail "raw escape in a query reply: $reply"
echo "$reply" | has -F 'devname=x\n10.0.0.66  FAKE\x1b]0;owned\x07\u009b31m\\;' || fail "escaped reply: $reply"
[ "$(echo "$reply" | wc -l)" -eq 1 ] || fail "escaped reply spans lines: $reply"
raw="$("$cli" query --raw --id $'EVIL\x1b[2J' --address 192.168.77.230 version -act list)"
printf '%s' "$raw" | LC_ALL=C has $'FAKE\x1b]0;owned\x07' || fail "--raw reply: $raw"
# Two devices with one ID: one row, and one warning on standard error for the pair.
"$CAMSIM_BIN" ctl "$CAMSIM_CONTROL" '{"cmd":"duplicate","device":"A-10","as":"A-9"}' >/dev/null || fail "camsim duplicate"
err="$("$cli" discover --seconds 2.5 --probes 2 2>&1 >/tmp/cli_dup_table.$$)"
table="$(cat /tmp/cli_dup_table.$$)"; rm -f /tmp/cli_dup_table.$$
[ "$(echo "$table" | grep -c ' A-9 ')" -eq 1 ] || fail "one row for a shared ID: $table"
warnings="$(echo "$err" | grep -c '^warning: device ID A-9 answered from 192\.168\.77\.2\(09\|10\) and from 192\.168\.77\.2\(09\|10\)')" || true
[ "$warnings" -eq 1 ] || fail "one warning for the shared ID, got: $err"
echo "cli ok"
