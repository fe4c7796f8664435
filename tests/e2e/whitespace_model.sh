#!/usr/bin/env bash
# The real program with the monkey's model and material library written as other tools write
# them: runs of spaces and tabs between the fields, blanks before and after lines, CRLF line
# ends (so the "mtllib" line ends in a carriage return too), and a blank before the carriage
# return of face and colour lines. Both files are made here from the generated ones. The model
# reads as the original: its library is found under the name without the carriage return,
# no line is reported as malformed, nothing fails to load, frames come, and Escape ends the
# program with status 0.
source "$(dirname "$0")/lib.sh"

# A run directory of its own, with the two rewritten files in place of their links.
make_run_dir

# rewrite <file>: every line's fields joined by a cycle of blank runs, every third line led
# by blanks, face and colour lines ending in a blank, and every line in "\r\n". Comments and
# empty lines keep their text.
rewrite() {
    local source
    source=$(readlink -f "$run/Resources/$1")
    rm "$run/Resources/$1"
    awk 'BEGIN { runs[0] = "  "; runs[1] = "\t"; runs[2] = " \t  " }
        /^#/ || NF == 0 { printf "%s\r\n", $0; next }
        {
            line = (NR % 3 == 0 ? " \t" : "") $1
            for (i = 2; i <= NF; i++) line = line runs[(NR + i) % 3] $i
            if ($1 == "f" || $1 ~ /^K[ads]$/) line = line " "
            printf "%s\r\n", line
        }' "$source" >"$run/Resources/$1"
    # The rewritten file must hold what this test is about.
    local lines
    lines=$(wc -l <"$run/Resources/$1")
    [ "$(grep -c $'\r$' "$run/Resources/$1")" -eq "$lines" ] || fail "$1: not every line ends in CRLF"
    grep -q $'[^ ]\t' "$run/Resources/$1" && grep -q '[^ ]  [^ ]' "$run/Resources/$1" ||
        fail "$1: no runs of blanks between fields"
}
rewrite Monkey.obj
rewrite Monkey.mtl
grep -q $'^mtllib[ \t]*Monkey\\.mtl\r$' "$run/Resources/Monkey.obj" || fail "the mtllib line does not end in CR"
grep -q $'^f .* \r$' "$run/Resources/Monkey.obj" || fail "no face line ends in a blank before its CR"

original=$KELVANE_RUN_DIR/Resources/Monkey.obj
positions=$(grep -c '^v ' "$original")
texcoords=$(grep -c '^vt ' "$original")
normals=$(grep -c '^vn ' "$original")

start_display
start_kelvane
wait_for_window
wait_until "the first frame" console_has "Intersection took"
wait_for_frames 30

# Monkey.obj and MonkeySimple.obj both name Monkey.mtl, and each model mesh reads its file
# three times: six library lines, each with the path alone.
library_lines=$(grep -a -c '^- find materials in: Resources/Monkey\.mtl' "$E2E_LOG" || true)
exact_lines=$(grep -a -c -x -- '- find materials in: Resources/Monkey\.mtl' "$E2E_LOG" || true)
[ "$library_lines" -eq 6 ] || fail "$library_lines lines look for Resources/Monkey.mtl, expected 6"
[ "$exact_lines" -eq 6 ] || fail "only $exact_lines of the lines for Resources/Monkey.mtl name it without a carriage return"

# Nothing reported: no malformed line, no load failure of any model, image or shader; but
# MonkeySimple.obj, left as it was, names "marble" in the rewritten library, whose material is
# "marble" and a carriage return (names keep theirs), and says that it finds no such material.
simple_line=$(grep -n -m 1 '^usemtl ' "$KELVANE_RUN_DIR/Resources/MonkeySimple.obj" | cut -d: -f1)
unmatched="objl::Loader::LoadFile(): Resources/MonkeySimple.obj:$simple_line: usemtl names a material that no library read defines: marble"
grep -a -x -q -F -- "$unmatched" "$E2E_LOG" || fail "MonkeySimple.obj does not say that its material is in no library"
grep -a -E '^(objl::Loader::|Failed to|ERROR::)' "$E2E_LOG" | grep -v -x -F -- "$unmatched" && fail "a file was reported"

# The progress line after the "usemtl" line counts every v, vt and vn line of the monkey, and
# names the mesh and the material with the carriage return their lines end in.
progress=$'\r- Monkey\r\t| vertices > '"$positions"$'\t| texcoords > '"$texcoords"$'\t| normals > '"$normals"$'\t| triangles > 0\t| material: marble\r'
[ "$(grep -a -c -F -- "$progress" "$E2E_LOG" || true)" -eq 3 ] ||
    fail "the monkey's progress does not show its $positions positions, $texcoords texture coordinates and $normals normals in each of its three reads"

kill -0 "$E2E_PID" 2>/dev/null || fail "kelvane is no longer running"
tap Escape
expect_exit_status 0
echo "PASS ($(frame_count) frames; the monkey read with runs of blanks and CRLF line ends)"
