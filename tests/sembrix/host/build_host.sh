#!/usr/bin/env bash
# build_host.sh BUILD_DIR CXX "FLAGS" HOST_SOURCE [-- HOST_ARGS...]
# Builds a host program the way a user of the library would: installs the library into a
# fresh prefix, checks that every installed header compiles on its own, compiles
# HOST_SOURCE against that prefix alone (no include path of the source tree), and runs it
# with HOST_ARGS. FLAGS are the build's sanitizer flags, which a sanitized library needs in
# its host too. The prefix is removed afterwards.
set -euo pipefail
build="$1"
cxx="$2"
read -r -a flags <<<"$3"
source="$4"
shift 4
[ "${1:-}" != "--" ] || shift

prefix="$(mktemp -d "${TMPDIR:-/tmp}/sembrix-host.XXXXXX")"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --component sembrix --prefix "$prefix" >/dev/null

compile=("$cxx" -std=c++20 -Wall -Wextra -Werror "${flags[@]}" -I"$prefix/include")
while IFS= read -r header; do
  echo "#include \"${header#"$prefix/include/"}\"" |
    "${compile[@]}" -fsyntax-only -x c++ - ||
    { echo "build_host.sh: ${header#"$prefix/"} does not compile on its own" >&2; exit 1; }
done < <(find "$prefix/include" -name '*.h' | sort)

"${compile[@]}" -pthread "$source" -o "$prefix/host" \
  -L"$prefix/lib" -lsembrix -Wl,-rpath,"$prefix/lib"
# The host finds the installed library, not the build tree's.
if ldd "$prefix/host" | grep -F libsembrix | grep -qvF "$prefix/lib/"; then
  echo "build_host.sh: the host does not load $prefix/lib/libsembrix.so" >&2
  exit 1
fi
"$prefix/host" "$@"
