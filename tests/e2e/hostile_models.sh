#!/usr/bin/env bash
# The real program with a monkey model that asks for far more work than it holds; it starts,
# draws frames, keeps its console small and ends with status 0 on Escape. Every fixture is
# made here, in the run's own directory.
#   hostile_models.sh many_libraries     Monkey.obj names big.mtl, 10 MB of comments, on
#                                        100,000 lines
#   hostile_models.sh many_materials     Monkey.obj names big.mtl, 10 MB holding 200,000
#                                        materials, on 100 lines
#   hostile_models.sh huge_usemtl_name   a "usemtl" line with a name of 192 MB
#   hostile_models.sh huge_mtllib_name   an "mtllib" line with a name of 192 MB
# The run prints the time from start to the first frame, the peak resident memory and the
# size of the console; only the console's size for the long names is held to a limit (10 MB:
# the names are cut when echoed).
source "$(dirname "$0")/lib.sh"

mode=${1:?usage: hostile_models.sh many_libraries|many_materials|huge_usemtl_name|huge_mtllib_name}

make_run_dir
monkey=$(readlink -f "$run/Resources/Monkey.obj")
rm "$run/Resources/Monkey.obj"
model=$run/Resources/Monkey.obj
name_bytes=$((192 * 1024 * 1024))

# with_lines_after_first_mtllib <file of lines>: the monkey with those lines after its first
# "mtllib" line.
with_lines_after_first_mtllib() {
    { sed -n '1,/^mtllib /p' "$monkey"; cat "$1"; sed '1,/^mtllib /d' "$monkey"; } >"$model"
}

case $mode in
    many_libraries | many_materials)
        if [ "$mode" = many_libraries ]; then
            lines=100000
            LC_ALL=C awk 'BEGIN { for (i = 0; i < 200000; i++) printf "# comment line %06d of a library of nothing but comments\n", i }' \
                >"$run/Resources/big.mtl"
        else
            lines=100
            LC_ALL=C awk 'BEGIN { for (i = 0; i < 200000; i++) printf "newmtl material_%06d\nKd 0.5 0.5 0.5\nNs 10\nd 1.0\n", i }' \
                >"$run/Resources/big.mtl"
        fi
        size=$(stat -c %s "$run/Resources/big.mtl")
        [ "$size" -gt 9000000 ] && [ "$size" -lt 12000000 ] || fail "big.mtl is $size bytes, not about 10 MB"
        LC_ALL=C awk -v n="$lines" 'BEGIN { for (i = 0; i < n; i++) print "mtllib big.mtl" }' >"$E2E_TMP/extra"
        with_lines_after_first_mtllib "$E2E_TMP/extra"
        [ "$(grep -c '^mtllib big\.mtl$' "$model")" -eq "$lines" ] || fail "the model does not name big.mtl $lines times"
        ;;
    huge_usemtl_name | huge_mtllib_name)
        keyword=${mode#huge_}
        keyword=${keyword%_name}
        { printf '%s ' "$keyword"; head -c "$name_bytes" /dev/zero | tr '\0' 'n'; printf '.mtl\n'; } >"$E2E_TMP/extra"
        with_lines_after_first_mtllib "$E2E_TMP/extra"
        [ "$(stat -c %s "$model")" -gt "$name_bytes" ] || fail "the model holds no name of 192 MB"
        ;;
    *) fail "unknown mode '$mode'" ;;
esac

start_display
started=$(date +%s.%N)
start_kelvane
wait_for_window
wait_until "the first frame" console_has "Intersection took"
first_frame=$(awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
wait_for_frames 3
kill -0 "$E2E_PID" 2>/dev/null || fail "kelvane is no longer running"
peak_kb=$(awk '/^VmHWM:/ { print $2 }' "/proc/$E2E_PID/status")
tap Escape
expect_exit_status 0

# The console is complete once the program has ended.
console_bytes=$(stat -c %s "$E2E_LOG")
figures="first frame after ${first_frame} s, peak resident $((peak_kb / 1024)) MB, console $console_bytes bytes"
echo "$mode: $figures"
grep -aq -E 'Failed to|ERROR::|Not enough memory' "$E2E_LOG" &&
    fail "a file failed to load: $(grep -a -m 3 -E 'Failed to|ERROR::|Not enough memory' "$E2E_LOG" | cut -c1-300)"
case $mode in
    many_libraries | many_materials)
        # Each read of the model says where it looks on every one of its lines, and finds the
        # library there.
        found=$(grep -a -c -x -- '- find materials in: Resources/big\.mtl' "$E2E_LOG" || true)
        [ "$found" -gt 0 ] && [ $((found % lines)) -eq 0 ] ||
            fail "$found lines look for Resources/big.mtl, not a multiple of $lines"
        grep -aq 'objl::Loader::' "$E2E_LOG" && fail "a line was reported: $(grep -a -m 1 'objl::Loader::' "$E2E_LOG" | cut -c1-300)"
        ;;
    huge_usemtl_name | huge_mtllib_name)
        [ "$console_bytes" -lt $((10 * 1024 * 1024)) ] || fail "the console holds $console_bytes bytes"
        shown="$(head -c 256 /dev/zero | tr '\0' 'n')\.\.\."
        if [ "$keyword" = usemtl ]; then
            grep -aq "usemtl names a material that no library read defines: $shown\$" "$E2E_LOG" ||
                fail "the unknown material is not reported with its name cut"
        else
            grep -aq "material library Resources/$(head -c 246 /dev/zero | tr '\0' 'n')\.\.\. cannot be read" "$E2E_LOG" ||
                fail "the library that cannot be read is not reported with its name cut"
        fi
        ;;
esac
echo "PASS ($mode: $figures, $(frame_count) frames)"
