#!/usr/bin/env bash
# Formats every style sheet and script found below the given folders and checks the results:
# the tokens are the file's, a second format changes nothing, and node --check accepts every
# formatted script whose original it accepts. Prints the counts. Not part of the tests (it needs
# node and takes minutes); the default folders hold Debian's web libraries and documentation.
#
#   scripts/format-check.sh [FOLDER...]        default: /usr/share/javascript /usr/share/doc
#                                               /usr/share/nodejs /usr/lib/python3
# Environment: BUILD (build folder with -DLARKSPUR_BUILD_BENCHMARKS=ON, default build-rel),
# JOBS (parallel node checks, default 8).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build-rel}
jobs=${JOBS:-8}
folders=("$@")
[[ ${#folders[@]} -eq 0 ]] && folders=(/usr/share/javascript /usr/share/doc /usr/share/nodejs /usr/lib/python3)

if [[ ! -x $build/bench/codeformat/larkspur-format-check ]]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLARKSPUR_BUILD_BENCHMARKS=ON >/dev/null
    cmake --build "$build" --target larkspur-format-check
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Regular files only (symbolic links would count a file twice), each once.
find -L "${folders[@]}" -xtype f \( -name '*.css' -o -name '*.js' -o -name '*.mjs' -o -name '*.cjs' \) \
    2>/dev/null | sort -u | while read -r f; do readlink -f "$f"; done | sort -u >"$out/list"
status=0
"$build/bench/codeformat/larkspur-format-check" "$out/formatted" <"$out/list" || status=1

command -v node >/dev/null || { echo "node not found: parse check skipped"; exit $status; }
# node --check on the original and on the formatted copy (named with the same extension).
check() {
    local a=ok b=ok
    node --check "$2" >/dev/null 2>&1 || a=bad
    node --check "$1" >/dev/null 2>&1 || b=bad
    echo "$a $b $2"
}
export -f check
while IFS=$'\t' read -r name path; do
    case $name in *.js | *.mjs | *.cjs) printf '%s\0%s\0' "$out/formatted/$name" "$path" ;; esac
done <"$out/formatted/files.tsv" | xargs -0 -n2 -P "$jobs" bash -c 'check "$0" "$1"' >"$out/parse"
parsed=$(grep -c '^ok ' "$out/parse" || true)
broken=$(grep -c '^ok bad ' "$out/parse" || true)
unparsed=$(grep -c '^bad ' "$out/parse" || true)
echo "node --check: $parsed scripts parse before formatting, $broken of them not after; $unparsed did not parse before"
grep '^ok bad ' "$out/parse" | cut -d' ' -f3- | sed 's/^/  no longer parses: /' || true
[[ $broken -eq 0 ]] || status=1
exit $status
