#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UndefinedBehaviorSanitizer on)
# and runs each for a bounded time, seeded with the test files. Any crash, hang, leak or
# sanitizer report fails the run and leaves the input in build-fuzz/findings/.
#   tests/fuzz/run.sh [seconds per target]    (default 60)
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${1:-60}
build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DKELVANE_FUZZ=ON -DKELVANE_SANITIZE=ON -DKELVANE_BUILD_TESTS=OFF >/dev/null
targets=(ObjLoaderFuzz MtlLoaderFuzz TriangulationFuzz ObjVerticesFuzz KDTreeFuzz)
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

# Seeds: the small model and material files of the tests; the corpus grows across runs.
seed() {
    local target=$1 pattern=$2
    mkdir -p "$build/corpus/$target"
    find tests/data -type f -name "$pattern" -size -64k -exec cp -n {} "$build/corpus/$target/" \; 2>/dev/null || true
}
seed ObjLoaderFuzz '*.obj'
seed ObjVerticesFuzz '*.obj'
seed MtlLoaderFuzz '*.mtl'
mkdir -p "$build/corpus/TriangulationFuzz" "$build/corpus/KDTreeFuzz" "$build/findings"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
total=0
status=0
for target in "${targets[@]}"; do
    log="$build/$target.log"
    # The reader targets start from the formats' keywords, so they reach every kind of line.
    dict=()
    case $target in ObjLoaderFuzz | MtlLoaderFuzz | ObjVerticesFuzz) dict=(-dict=tests/fuzz/obj.dict) ;; esac
    if ! "$build/tests/fuzz/$target" "${dict[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
            -artifact_prefix="$build/findings/$target-" "$build/corpus/$target" >"$log" 2>&1; then
        echo "$target: FAILED (see $log and $build/findings/)"
        grep -E 'ERROR|SUMMARY|fuzz check failed' "$log" | head -n 5
        status=1
    fi
    runs=$(awk '/stat::number_of_executed_units/ {print $2}' "$log")
    corpus=$(find "$build/corpus/$target" -type f | wc -l)
    echo "$target: ${runs:-0} executions in ${seconds} s, corpus ${corpus} files"
    total=$((total + ${runs:-0}))
done
echo "fuzz: ${total} executions in all"
exit $status
