#!/usr/bin/env bash
# lorvex-cli inventory on the test LAN: the CSV parses back with Python's csv module into the
# fleet's values, the JSON holds the same, and --columns picks and orders the columns.
set -euo pipefail
cli="$1"
fail() { echo "FAIL: $*" >&2; exit 1; }
has() { grep "$@" >/dev/null; }  # reads to the end: an early exit would break the writer under pipefail

csv="$("$cli" inventory --seconds 1.5 --csv 2>/dev/null)" || fail "inventory --csv exit $?"
json="$("$cli" inventory --seconds 1.5 --json 2>/dev/null)" || fail "inventory --json exit $?"
python3 - "$csv" "$json" <<'PY' || fail "inventory values"
import csv, io, json, sys
rows = {r["ID"]: r for r in csv.DictReader(io.StringIO(sys.argv[1], newline=""))}
objects = {o["ID"]: o for o in json.loads(sys.argv[2])}
assert len(rows) == 11, sorted(rows)
assert rows == objects, "CSV and JSON differ"
expect = {
    "G756": {"CPU": "8135S", "Sensor": "SC2235", "Channel": "stream1(1080P):2,stream2(VGA):1",
             "P2P": "             Online (ID = DN-G756)", "Max Height": "1080"},
    "G439": {"CPU": "8135S"}, "G850": {"CPU": "8136S", "Channel": "stream1(720P):2,stream2(CIF):1"},
    "G900": {"CPU": ""}, "M-NOCPU": {"CPU": "313E"}, "M-CPU": {"CPU": "SSC335"},
    "A1": {"CPU": "3918E", "PTZ": "Yes"}, "I1": {"CPU": "T20"},
    "N1": {"P2P": "             Offline (ID = DN-OFF)",
           "Solution": "NXP_1X_10ZOOM_LENS, Flash=W25Q128, devtype=IPC-N, IRCUT=Not defined"},
    "V1": {"Sensor": "IMX222", "LCD": "IC ILI9432", "LCD LOGO": "Police", "P2P": ""},
    "H1": {"Solution": "TI", "Wiper": "Yes", "GPS": "Yes", "DHCP": "Yes", "Audio": "No",
           "N/P": "NTSC", "IR Light": "No", "IP": "192.168.77.141"},
}
for device, values in expect.items():
    for column, value in values.items():
        assert rows[device][column] == value, (device, column, rows[device][column], value)
assert "Status" not in rows["H1"], "nothing was done: no Status column"
for row in rows.values():
    for column in ("Wiper", "IR Cut", "DHCP", "PROFILE", "N/P"):
        assert row[column], (row["ID"], column)
PY

picked="$("$cli" inventory --seconds 1.5 --csv --columns 'id,cpu,22' 2>/dev/null)"
[ "$(echo "$picked" | head -1 | tr -d '\r')" = "ID,CPU" ] || fail "--columns header: $picked"
echo "$picked" | tr -d '\r' | has -x 'M-NOCPU,313E' || fail "--columns rows: $picked"

set +e
"$cli" inventory --columns Bogus >/dev/null 2>&1; [ $? -eq 2 ] || fail "an unknown column must exit 2"
"$cli" inventory --csv --json >/dev/null 2>&1; [ $? -eq 2 ] || fail "--csv with --json must exit 2"
# Piped, standard error holds no progress line.
err="$("$cli" inventory --seconds 1.5 --csv 2>&1 >/dev/null)"
echo "$err" | has $'\r' && fail "progress on a pipe: $err"
echo "$err" | has '^11 devices read$' || fail "summary: $err"
# A device that stops answering makes the inventory fail, with its row still printed.
"$CAMSIM_BIN" ctl "$CAMSIM_CONTROL" '{"cmd":"silence","device":"H1","what":"command"}' >/dev/null
out="$("$cli" inventory --seconds 1.5 --csv --columns ID,DHCP 2>/dev/null)"; rc=$?
[ $rc -eq 1 ] || fail "a silent device must exit 1, got $rc"
echo "$out" | tr -d '\r' | has -x 'H1,No' || fail "the silent device's row: $out"
echo "inventory ok"
