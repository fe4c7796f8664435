#!/usr/bin/env bash
# Builds Kelvane with its tests and runs every test through CTest.
#   ./test.sh              normal build in build/ (unit, GL and end-to-end tests)
#   ./test.sh --sanitize   the same suite built with AddressSanitizer and
#                          UndefinedBehaviorSanitizer, in build-sanitize/
#   ./test.sh --fuzz [S]   the libFuzzer targets, S seconds each (default 60), in build-fuzz/
#   ./test.sh --bench      builds the benchmarks in build/bench/ and says how to run them
#   ./test.sh --ci         the normal suite with the benchmarks built, then the sanitizer suite and
#                          the fuzz targets for 12 seconds each (what CI runs)
# With the normal or the sanitizer suite:
#   --repeat N             runs the suite N times in a row, stopping at the first red run
#   --load                 runs a CPU hog of twice the machine's cores beside the tests, stopped
#                          when they end: ./test.sh --repeat 10 --load shows a suite that stays
#                          green on a loaded machine
# KELVANE_CTEST_ARGS adds CTest options to every suite, e.g. KELVANE_CTEST_ARGS="-LE heavy".
set -euo pipefail
cd "$(dirname "$0")"
source tools/packages.sh

# One command of this tree at a time (see kelvane_tree_locked): the script runs itself again
# under the tree's lock.
if [ -z "${KELVANE_TREE_LOCKED:-}" ]; then
    export KELVANE_TREE_LOCKED=1
    status=0
    kelvane_tree_locked ./test.sh "$@" || status=$?
    exit "$status"
fi

usage() {
    echo "usage: $0 [--sanitize | --fuzz [seconds] | --bench | --ci] [--repeat N] [--load]" >&2
    echo "       (--repeat and --load go with the normal or the --sanitize suite)" >&2
    exit 2
}

mode=normal
fuzz_seconds=60
repeat=1
load=
while [ $# -gt 0 ]; do
    case $1 in
        --sanitize | --fuzz | --bench | --ci)
            [ "$mode" = normal ] || usage
            mode=${1#--}
            if [ "$mode" = fuzz ] && [[ ${2:-} =~ ^[0-9]+$ ]]; then
                fuzz_seconds=$2
                shift
            fi
            ;;
        --repeat)
            [[ ${2:-} =~ ^[1-9][0-9]*$ ]] || usage
            repeat=$2
            shift
            ;;
        --load) load=1 ;;
        *) usage ;;
    esac
    shift
done
if { [ "$repeat" -gt 1 ] || [ -n "$load" ]; } && [ "$mode" != normal ] && [ "$mode" != sanitize ]; then
    usage
fi
read -r -a extra_ctest_options <<<"${KELVANE_CTEST_ARGS:-}"

packages="$KELVANE_BUILD_PACKAGES $KELVANE_TEST_PACKAGES"
case $mode in bench | ci) packages="$packages $KELVANE_BENCH_PACKAGES" ;; esac
read -r -a packages <<<"$(echo $packages)"
kelvane_ensure_packages "${packages[@]}"

jobs=$(nproc)

# The CPU hog of --load: busy loops, each of which also ends by itself once this script is gone
# (it is then no longer the loop's parent), so not even a killed script leaves one behind.
hogs=()
start_load() {
    local i
    for ((i = 0; i < 2 * jobs; i++)); do
        (
            parent=$$ self=$BASHPID
            # Field 4 of /proc/PID/stat is the parent's process id.
            while read -r _ _ _ now _ </proc/"$self"/stat && [ "$now" = "$parent" ]; do
                for ((n = 0; n < 100000; n++)); do :; done
            done
        ) &
        hogs+=($!)
    done
    echo "Load: ${#hogs[@]} busy loops beside the tests (twice the $jobs cores)"
}
stop_load() {
    [ ${#hogs[@]} -gt 0 ] || return 0
    kill "${hogs[@]}" 2>/dev/null || true
    wait "${hogs[@]}" 2>/dev/null || true
    hogs=()
}
# Ctrl-C and a failing step end the script through its exit, which stops the hog and Xvfb.
trap 'stop_load; kelvane_stop_xvfb' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# GL and end-to-end tests need an X display; without one, a private Xvfb serves them all.
if [ "$mode" != bench ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    kelvane_start_xvfb
    echo "No display: running the tests under Xvfb on ${DISPLAY}"
fi
# Mesa's software renderer, so GL results do not depend on the machine's GPU.
export LIBGL_ALWAYS_SOFTWARE=1

# build <build dir> [cmake options...]: configures and builds the tests (and what the options add).
build() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -DKELVANE_BUILD_TESTS=ON "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
}

# run_tests <build dir> <parallel tests> [ctest options...]: the suite, --repeat times in a row
# and beside the --load hog; stops at the first red run and says which it was.
run_tests() {
    local dir=$1 parallel=$2
    shift 2
    local run started status times=()
    [ -z "$load" ] || start_load
    for ((run = 1; run <= repeat; run++)); do
        started=$SECONDS
        if [ "$repeat" -gt 1 ]; then
            echo "== Run $run of $repeat in $dir, $(date -u +%H:%M:%S) UTC, load average $(cut -d ' ' -f 1-3 /proc/loadavg)"
        fi
        status=0
        ctest --test-dir "$dir" --output-on-failure -j "$parallel" "$@" ${extra_ctest_options[@]+"${extra_ctest_options[@]}"} \
            || status=$?
        if [ "$status" -ne 0 ]; then
            if [ "$repeat" -gt 1 ]; then
                echo "== Run $run of $repeat failed after $((SECONDS - started)) s" \
                     "(green before it: $((run - 1)) runs${times[*]:+, ${times[*]}})"
            fi
            stop_load
            return "$status"
        fi
        times+=("$((SECONDS - started)) s")
    done
    stop_load
    [ "$repeat" -eq 1 ] || echo "== All $repeat runs green; their times: ${times[*]}"
}

normal() {
    build build "$@"
    run_tests build "$jobs"
}

# Sanitizer reports fail the test that triggers them. Leaks are checked too; the only ones
# suppressed are in the GL driver and the X libraries, which we do not free. Sanitized
# processes need several times the memory, so half as many tests run at once, and the tests
# labelled "heavy" (the largest inputs, one of them under an 8 GB limit that a sanitized
# process would exceed by design) and "address_limit" (the scene under a 3 GB limit, in which
# a sanitized process cannot map its shadow memory) run in the normal suite only.
# intercept_tls_get_addr=0: the leak checker's record of the dynamic TLS blocks of dlopen'ed
# libraries (the GL driver and LLVM) can hold bogus bounds on this glibc, and scanning them
# crashed the checker itself ("Tracer caught signal 11") depending on the memory layout.
# Without the interception those blocks are not scanned; static TLS and every stack still are.
sanitize() {
    build build-sanitize -DKELVANE_BUILD_BENCH=OFF -DKELVANE_SANITIZE=ON
    ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:intercept_tls_get_addr=0" \
    LSAN_OPTIONS="suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        run_tests build-sanitize "$(( jobs > 3 ? jobs / 2 : 2 ))" --label-exclude 'heavy|address_limit'
}

# The benchmarks are built in the normal build directory, beside the tests, and run by hand:
# their figures are for reading, not for passing or failing.
bench() {
    cmake -S . -B build -DKELVANE_BUILD_TESTS=ON -DKELVANE_BUILD_BENCH=ON >/dev/null
    cmake --build build -j "$jobs" --target benchmarks
    echo
    echo "Benchmarks built. Run them from build/, which holds the Shaders/ and Resources/ they open;"
    echo "the ones that draw need a display. README.md says what each one measures:"
    (cd build && find bench -path '*/CMakeFiles' -prune -o -type f -executable -printf '    ./%p\n' | sort)
}

case "$mode" in
    normal) normal -DKELVANE_BUILD_BENCH=OFF ;;
    sanitize) sanitize ;;
    fuzz) tests/fuzz/run.sh "$fuzz_seconds" ;;
    bench) bench ;;
    ci)
        normal -DKELVANE_BUILD_BENCH=ON
        sanitize
        tests/fuzz/run.sh 12
        ;;
esac
