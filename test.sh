#!/usr/bin/env bash
# Builds Kelvane with its tests and runs every test through CTest.
#   ./test.sh              normal build in build/ (unit, GL and end-to-end tests)
#   ./test.sh --sanitize   the same suite built with AddressSanitizer and
#                          UndefinedBehaviorSanitizer, in build-sanitize/
#   ./test.sh --fuzz [S]   the libFuzzer targets, S seconds each (default 60), in build-fuzz/
#   ./test.sh --ci         all three in turn, the fuzz targets for 12 seconds each (what CI runs)
set -euo pipefail
cd "$(dirname "$0")"
source tools/packages.sh

mode=normal
fuzz_seconds=60
case "${1:-}" in
    "") ;;
    --sanitize) mode=sanitize ;;
    --fuzz) mode=fuzz; fuzz_seconds=${2:-60} ;;
    --ci) mode=ci ;;
    *) echo "usage: $0 [--sanitize | --fuzz [seconds] | --ci]" >&2; exit 2 ;;
esac

read -r -a packages <<<"$(echo $KELVANE_BUILD_PACKAGES $KELVANE_TEST_PACKAGES)"
kelvane_ensure_packages "${packages[@]}"

jobs=$(nproc)

# GL and end-to-end tests need an X display; without one, a private Xvfb serves them all.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    trap kelvane_stop_xvfb EXIT
    kelvane_start_xvfb
    echo "No display: running the tests under Xvfb on ${DISPLAY}"
fi
# Mesa's software renderer, so GL results do not depend on the machine's GPU.
export LIBGL_ALWAYS_SOFTWARE=1

# run_suite <build dir> <parallel tests> <ctest options> [cmake options...]: configure, build,
# run the tests.
run_suite() {
    local dir=$1 parallel=$2 ctest_options=$3
    shift 3
    cmake -S . -B "$dir" -DKELVANE_BUILD_TESTS=ON -DKELVANE_BUILD_BENCH=ON "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
    # shellcheck disable=SC2086 # the options are words
    ctest --test-dir "$dir" --output-on-failure -j "$parallel" $ctest_options
}

# Sanitizer reports fail the test that triggers them. Leaks are checked too; the only ones
# suppressed are in the GL driver and the X libraries, which we do not free. Sanitized
# processes need several times the memory, so half as many tests run at once, and the tests
# labelled "heavy" (the largest inputs, one of them under an 8 GB limit that a sanitized
# process would exceed by design) run in the normal suite only.
# intercept_tls_get_addr=0: the leak checker's record of the dynamic TLS blocks of dlopen'ed
# libraries (the GL driver and LLVM) can hold bogus bounds on this glibc, and scanning them
# crashed the checker itself ("Tracer caught signal 11") depending on the memory layout.
# Without the interception those blocks are not scanned; static TLS and every stack still are.
sanitize() {
    ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:intercept_tls_get_addr=0" \
    LSAN_OPTIONS="suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        run_suite build-sanitize "$(( jobs > 3 ? jobs / 2 : 2 ))" "--label-exclude heavy" -DKELVANE_SANITIZE=ON
}

case "$mode" in
    normal) run_suite build "$jobs" "" ;;
    sanitize) sanitize ;;
    fuzz) tests/fuzz/run.sh "$fuzz_seconds" ;;
    ci)
        run_suite build "$jobs" ""
        sanitize
        tests/fuzz/run.sh 12
        ;;
esac
