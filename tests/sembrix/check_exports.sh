#!/usr/bin/env bash
# check_exports.sh LIBRARY EXPECTED: the library's defined dynamic symbols, demangled, are
# exactly the lines of EXPECTED (comments and blank lines aside). Symbols a sanitizer's
# instrumentation adds are left out: they belong to the build, not to the interface.
set -euo pipefail
lib="$1"
expected="$2"
export LC_ALL=C
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

runtime='^(__odr_asan|__asan_|__sancov_|__tsan_|__ubsan_|_init$|_fini$|__bss_start$|_edata$|_end$)'
# "0000000000012345 T name(args)": weak (V, W) and unique (u) symbols alike.
nm -D --defined-only -C "$lib" | sed -E 's/^[0-9a-fA-F]* *[A-Za-z] //' | grep -Ev "$runtime" |
  sort -u >"$work/actual"
grep -Ev '^[[:space:]]*(#|$)' "$expected" | sort -u >"$work/expected"

status=0
if comm -13 "$work/actual" "$work/expected" >"$work/missing" && [ -s "$work/missing" ]; then
  echo "listed but not exported by $lib:" >&2
  sed 's/^/  /' "$work/missing" >&2
  status=1
fi
if comm -23 "$work/actual" "$work/expected" >"$work/extra" && [ -s "$work/extra" ]; then
  echo "exported by $lib but not listed:" >&2
  sed 's/^/  /' "$work/extra" >&2
  status=1
fi
[ "$status" -ne 0 ] || echo "$(wc -l <"$work/expected") symbols exported, as listed"
exit "$status"
