#!/usr/bin/env bash
# Kills `larkspur-cli format --write` at random moments of its save and counts what each kill
# leaves in the page's folder: the old page, the new page, anything else (a damaged page or a
# temporary file), before and after the next start of the tool, which removes the leftovers of
# saves it can prove dead.
#
#   bash scripts/kill-during-save.sh [PATH-TO-larkspur-cli] [KILLS]
#
# Defaults: build-test/tools/cli/larkspur-cli and 1000 kills. Prints the counts; the exit status
# is 1 when any kill left something other than the old or the new page after the next start.
set -euo pipefail

cli=${1:-build-test/tools/cli/larkspur-cli}
kills=${2:-1000}
[ -x "$cli" ] || { echo "no larkspur-cli at $cli (build it first)" >&2; exit 2; }
cli=$(realpath "$cli")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_STATE_HOME="$work/state" # the tool's claims on temporary names, kept apart
site="$work/site"
mkdir -p "$site"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}

# A page that formatting changes throughout, large enough that the save takes a while.
{
    echo '<!DOCTYPE html><html><body>'
    for ((i = 0; i < 20000; i++)); do
        echo "<div><p>Absatz $i mit etwas Text, der umbrochen wird.</p><ul><li>a</li><li>b</li></ul></div>"
    done
    echo '</body></html>'
} >"$work/old.html"
cp "$work/old.html" "$site/page.html"
"$cli" format --write "$site/page.html"
cp "$site/page.html" "$work/new.html"
old_sum=$(sha256sum <"$work/old.html")
new_sum=$(sha256sum <"$work/new.html")

# How long one save takes: the kills fall in the first 120% of it.
start=$(date +%s%N)
cp "$work/old.html" "$site/page.html"
"$cli" format --write "$site/page.html"
run_ns=$(($(date +%s%N) - start))
window_us=$((run_ns * 12 / 10 / 1000))

old=0 new=0 other=0 leftovers=0 leftovers_after=0
for ((k = 0; k < kills; k++)); do
    cp "$work/old.html" "$site/page.html"
    "$cli" format --write "$site/page.html" 2>/dev/null &
    pid=$!
    delay_us=$(((RANDOM * 32768 + RANDOM) % window_us))
    sleep "$(printf '0.%06d' "$delay_us")"
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true

    sum=$(sha256sum <"$site/page.html")
    if [ "$sum" = "$old_sum" ]; then
        old=$((old + 1))
    elif [ "$sum" = "$new_sum" ]; then
        new=$((new + 1))
    else
        other=$((other + 1))
    fi
    extra=$(find "$site" -mindepth 1 ! -name page.html | wc -l)
    if [ "$extra" -gt 0 ]; then
        leftovers=$((leftovers + 1))
        "$cli" --version >/dev/null # the next start
        if [ "$(find "$site" -mindepth 1 ! -name page.html | wc -l)" -gt 0 ]; then
            leftovers_after=$((leftovers_after + 1))
            find "$site" -mindepth 1 ! -name page.html -delete
        fi
    fi
done

echo "save takes ${run_ns} ns; $kills kills within the first $((window_us / 1000)) ms"
echo "page afterwards: old $old, new $new, other $other"
echo "kills that left another file: $leftovers; still there after the next start: $leftovers_after"
[ "$other" -eq 0 ] && [ "$leftovers_after" -eq 0 ]
