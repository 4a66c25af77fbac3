#!/usr/bin/env bash
# Builds the libFuzzer targets of the text engine (clang, address and undefined-behaviour
# sanitizers) in build-fuzz and runs every target in parallel for the given time.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]     default: 60 seconds, all targets
#
# Environment: FUZZ_MAX_LEN (longest input, default 4096), FUZZ_WORKERS (processes per target,
# default 1; more than one runs libFuzzer's fork mode, which also keeps going after a finding).
# The growing corpus, the logs and every crash, leak or timeout input stay below
# build-fuzz/fuzz-run/; nothing there belongs in the repository. The seeds in fuzz/corpus/ are
# only read.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

seconds=${1:-60}
[[ $# -gt 0 ]] && shift
targets=("$@")
[[ ${#targets[@]} -eq 0 ]] && targets=(tokenize indent format codeformat decode merge)
max_len=${FUZZ_MAX_LEN:-4096}
workers=${FUZZ_WORKERS:-1}

build=$root/build-fuzz
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLARKSPUR_BUILD_FUZZERS=ON -DLARKSPUR_SANITIZE=ON -DLARKSPUR_BUILD_TESTS=OFF \
    -DLARKSPUR_WERROR=ON >/dev/null
cmake --build "$build" --target fuzzers

run=$build/fuzz-run
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

mkdir -p "$run"
stamp=$run/.started
touch "$stamp"
declare -A pids
for t in "${targets[@]}"; do
    if [[ ! -x $build/fuzz/fuzz-$t ]]; then
        echo "no fuzz target '$t'" >&2
        exit 2
    fi
    mkdir -p "$run/corpus/$t" "$run/findings/$t" "$run/logs"
    args=("$run/corpus/$t" "$root/fuzz/corpus/$t" -dict="$root/fuzz/html.dict"
        -max_len="$max_len" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048
        -artifact_prefix="$run/findings/$t/" -print_final_stats=1)
    if [[ $workers -gt 1 ]]; then
        args+=(-fork="$workers" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
    fi
    "$build/fuzz/fuzz-$t" "${args[@]}" >"$run/logs/$t.log" 2>&1 &
    pids[$t]=$!
done
echo "fuzzing ${targets[*]} for $seconds s each (max_len $max_len, $workers worker(s) per target)"

found=0
printf '%-10s %14s %10s %8s %8s  %s\n' target execs exec/s cov corpus result
for t in "${targets[@]}"; do
    rc=0
    wait "${pids[$t]}" || rc=$?
    log=$run/logs/$t.log
    # (grep finds nothing in a log cut short: the figure is then '?')
    execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -1 | awk '{print $2}' || true)
    rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | tail -1 | awk '{print $2}' || true)
    if [[ -z $rate ]]; then # fork mode prints no final stats, only lines "#N: cov: ... exec/s R ..."
        rate=$(grep -o 'exec/s:\? [0-9]*' "$log" | tail -1 | awk '{print $2}' || true)
        execs=$(grep -o '^#[0-9]*' "$log" | tail -1 | tr -d '#' || true)
    fi
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | awk '{print $2}' || true)
    corpus=$(find "$run/corpus/$t" -type f | wc -l)
    # Only what this run wrote; earlier findings stay in the folder until removed by hand.
    findings=$(find "$run/findings/$t" -type f -newer "$stamp" \( -name 'crash-*' -o -name 'leak-*' \
        -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
    slow=$(find "$run/findings/$t" -type f -newer "$stamp" -name 'slow-unit-*' | wc -l)
    if [[ $findings -gt 0 || ($rc -ne 0 && $workers -le 1) ]]; then
        result="FOUND $findings input(s) in $run/findings/$t (log: $log)"
        found=1
    else
        result="nothing found"
    fi
    [[ $slow -gt 0 ]] && result+=", $slow slow input(s)"
    printf '%-10s %14s %10s %8s %8s  %s\n' "$t" "${execs:-?}" "${rate:-?}" "${cov:-?}" "$corpus" "$result"
done
exit $found
