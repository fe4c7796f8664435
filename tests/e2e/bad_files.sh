#!/usr/bin/env bash
# The real program with one damaged data file: it reports the damage with the fixed message,
# loads everything else, keeps drawing frames and ends with status 0 on Escape.
#   bad_files.sh <damage>
#     resources_missing    no "Resources/" directory at all
#     model_truncated      bench.obj cut off in the middle of a face line
#     image_corrupt_png    red.png replaced by random bytes
#     image_corrupt_jpeg   Marble010_2K_Color.jpg replaced by random bytes
#     shader_missing       no Shaders/default-fragment.fs
#     shader_syntax        Shaders/default-fragment.fs with a line that is not GLSL
#     model_fifo           bench.obj is a FIFO that no one ever writes to
#     model_dev_zero       bench.obj is /dev/zero, which never ends
#     library_fifo         bench.mtl is a FIFO
#     library_dev_zero     bench.mtl is /dev/zero
#     image_fifo           red.png is a FIFO
#     shader_fifo          Shaders/default-fragment.fs is a FIFO
#     shader_dev_zero      Shaders/default-fragment.fs is /dev/zero
# Files that are not regular files are refused as a missing file is, with its message.
# Each run gets a directory of its own, with links to the build's Shaders/ and Resources/
# files and the one damaged file in place of its link, so the tests run side by side.
source "$(dirname "$0")/lib.sh"

damage=${1:?usage: bad_files.sh <damage>}

# The scene makes ten model meshes (the marker, two monkey levels, four walls, ground, bench,
# ring) and loads seventeen images (colour and normal map of the monkey and of the seven
# props, and the marker's colour).
MODEL_MESHES=10
IMAGES=17
MODEL_FAILURE="Failed to Load File. May have failed to find it or it was not an .obj file."
SEPARATOR=" -- --------------------------------------------------- -- "

make_run_dir

# random_bytes <file> <count>: the same bytes on every run; not the start of any image format.
random_bytes() {
    rm -f "$1"
    LC_ALL=C awk -v n="$2" 'BEGIN {srand(20261218); for (i = 0; i < n; i++) printf "%c", int(rand() * 256)}' >"$1"
}

# The console lines that report a failure, counted: every loading message and every shader
# block's lead-in.
failure_lines() {
    { grep -a -E "^(Failed to|ERROR::|objl::Loader::)" "$E2E_LOG" || true; } | sort | uniq -c | sed 's/^ *//' | sort
}

# The lead-in lines of the shader blocks and the file line, in the order written.
shader_lines() { grep -a -E '^ERROR::' "$E2E_LOG" || true; }

# Every shader block ends with the separator line before anything else is reported.
check_shader_blocks() {
    awk -v sep="$SEPARATOR" '
        /^ERROR::SHADER::FILE_NOT_SUCCESFULLY_READ$/ {next}
        /^ERROR::(SHADER_COMPILATION|PROGRAM_LINKING)_ERROR of type: / {
            if (open) {print "a block is not closed by the separator before line " NR; bad = 1}
            open = 1; next}
        open && $0 == sep {open = 0; blocks++; next}
        open && /^(Intersection took|Point: )/ {print "a block is not closed by the separator before line " NR; bad = 1; open = 0}
        END {if (open) {print "the last block has no separator"; bad = 1}
             if (!bad) print blocks + 0 " blocks"}' "$E2E_LOG"
}

tree_points() {
    sed -n 's/^Building tree with \([0-9]*\) points took [0-9]* microseconds$/\1/p' "$E2E_LOG" | head -n 1
}

# The start view looks at wall A at z = -2, straight ahead at eye height.
first_hit_on_wall_a() {
    local first
    first=$(grep -a -m 1 '^Point: ' "$E2E_LOG" | sed 's/^Point: //; s/ ||.*//; s/,//g')
    echo "$first" | awk '{exit !($1 > -0.01 && $1 < 0.01 && $2 > 2.99 && $2 < 3.01 && $3 > -2.1 && $3 < -1.9)}'
}

# not_a_file <path>: replaces the link by a FIFO or by /dev/zero, as the damage names.
not_a_file() {
    rm "$1"
    case $damage in
        *_fifo) mkfifo "$1" ;;
        *_dev_zero) ln -s /dev/zero "$1" ;;
    esac
}

expected_failures=
case $damage in
    resources_missing)
        rm -rf "$run/Resources"
        expected_failures="$IMAGES Failed to load texture
$((2 * MODEL_MESHES)) $MODEL_FAILURE"
        ;;
    model_truncated)
        # Cut the middle face line after its first corner and one digit of the second, so the
        # file ends in the face "f a/b/c d": two corners, which make no polygon.
        model=$run/Resources/bench.obj
        source_model=$(readlink -f "$model")
        faces=$(grep -c '^f ' "$source_model")
        line=$(grep -n '^f ' "$source_model" | sed -n "$((faces / 2))p" | cut -d: -f1)
        rm "$model"
        head -n $((line - 1)) "$source_model" >"$model"
        sed -n "${line}p" "$source_model" | awk '{printf "%s %s %s", $1, $2, substr($3, 1, 1)}' >>"$model"
        [ "$(tail -c 1 "$model" | od -An -c | tr -d ' ')" != '\n' ] || fail "the cut model ends with a line break"
        # Each model mesh reads its file three times (indices, vertices, and indices again for
        # the tangents), and each read reports the face once.
        expected_failures="3 objl::Loader::LoadFile(): Resources/bench.obj:$line: face of 2 corners is no polygon; face skipped"
        ;;
    image_corrupt_png)
        random_bytes "$run/Resources/red.png" 4096
        expected_failures="1 Failed to load texture"
        ;;
    image_corrupt_jpeg)
        random_bytes "$run/Resources/Marble010_2K_Color.jpg" 65536
        expected_failures="1 Failed to load texture"
        ;;
    shader_missing)
        rm "$run/Shaders/default-fragment.fs"
        ;;
    model_fifo | model_dev_zero)
        not_a_file "$run/Resources/bench.obj"
        # The model mesh reports its file's failure twice (see resources_missing).
        expected_failures="2 $MODEL_FAILURE"
        ;;
    library_fifo | library_dev_zero)
        # Without its library the bench keeps the default material; each of the three reads
        # says once that the library cannot be read and that its material is in none.
        not_a_file "$run/Resources/bench.mtl"
        bench=$KELVANE_RUN_DIR/Resources/bench.obj
        expected_failures="3 objl::Loader::LoadFile(): Resources/bench.obj:$(grep -n -m 1 '^mtllib ' "$bench" | cut -d: -f1): material library Resources/bench.mtl cannot be read; its materials are missing
3 objl::Loader::LoadFile(): Resources/bench.obj:$(grep -n -m 1 '^usemtl ' "$bench" | cut -d: -f1): usemtl names a material that no library read defines: $(grep -m 1 '^usemtl ' "$bench" | cut -d' ' -f2)"
        ;;
    image_fifo)
        not_a_file "$run/Resources/red.png"
        expected_failures="1 Failed to load texture"
        ;;
    shader_fifo | shader_dev_zero)
        not_a_file "$run/Shaders/default-fragment.fs"
        ;;
    shader_syntax)
        shader=$run/Shaders/default-fragment.fs
        source_shader=$(readlink -f "$shader")
        rm "$shader"
        { cat "$source_shader"; echo "this line is not GLSL"; } >"$shader"
        ;;
    *) fail "unknown damage '$damage'" ;;
esac

start_display
start_kelvane
wait_for_window
# The damage is reported while the scene is built, before the first frame; frames must then
# keep coming.
wait_until "the first frame" console_has "Intersection took"
wait_for_frames 30

case $damage in
    shader_missing | shader_fifo | shader_dev_zero)
        # Both sources stay empty. However the driver judges two empty shaders, a program
        # without code cannot link, so the file line comes first and the link block last.
        shaders=$(shader_lines)
        [ "$(echo "$shaders" | head -n 1)" = "ERROR::SHADER::FILE_NOT_SUCCESFULLY_READ" ] ||
            fail "the first shader line is not the file line: $(echo "$shaders" | head -n 1)"
        [ "$(echo "$shaders" | tail -n 1)" = "ERROR::PROGRAM_LINKING_ERROR of type: PROGRAM" ] ||
            fail "the last shader line is not the link block: $(echo "$shaders" | tail -n 1)"
        middle=$(echo "$shaders" | sed '1d;$d' | tr '\n' '|')
        case $middle in
            "" | "ERROR::SHADER_COMPILATION_ERROR of type: VERTEX|" | \
                "ERROR::SHADER_COMPILATION_ERROR of type: FRAGMENT|" | \
                "ERROR::SHADER_COMPILATION_ERROR of type: VERTEX|ERROR::SHADER_COMPILATION_ERROR of type: FRAGMENT|") ;;
            *) fail "unexpected compile blocks between the file line and the link block: $middle" ;;
        esac
        expected_failures=$(echo "$shaders" | sort | uniq -c | sed 's/^ *//')
        ;;
    shader_syntax)
        expected_failures="1 ERROR::PROGRAM_LINKING_ERROR of type: PROGRAM
1 ERROR::SHADER_COMPILATION_ERROR of type: FRAGMENT"
        [ "$(shader_lines | tr '\n' '|')" = "ERROR::SHADER_COMPILATION_ERROR of type: FRAGMENT|ERROR::PROGRAM_LINKING_ERROR of type: PROGRAM|" ] ||
            fail "the shader blocks are not FRAGMENT then PROGRAM: $(shader_lines | tr '\n' '|')"
        # The compile block carries the compiler's log, which names the bad line.
        awk '/^ERROR::SHADER_COMPILATION_ERROR of type: FRAGMENT$/ {getline; print; exit}' "$E2E_LOG" |
            grep -qi 'error' || fail "the FRAGMENT block holds no compiler log"
        ;;
esac
case $damage in shader_*)
    blocks=$(check_shader_blocks)
    [[ $blocks == *" blocks" ]] || fail "$blocks"
    ;;
esac

actual_failures=$(failure_lines)
[ "$actual_failures" = "$(echo "$expected_failures" | sort)" ] ||
    fail "the failure lines are
$actual_failures
expected
$(echo "$expected_failures" | sort)"

# The rest of the scene stands: the kd-tree over the models that loaded, and the view ray
# from the start view on wall A; with no models at all, an empty tree and no hit.
points=$(tree_points)
[ -n "$points" ] || fail "no 'Building tree with N points took M microseconds' line"
if [ "$damage" = resources_missing ]; then
    [ "$points" -eq 0 ] || fail "a tree of $points points without any model"
    [ "$(hit_count)" -eq 0 ] || fail "hit lines without any model"
    console_has "- find materials in: " && fail "a material library was looked for without any model"
else
    [ "$points" -gt 0 ] || fail "the kd-tree is empty"
    first_hit_on_wall_a || fail "the start view does not hit wall A: $(grep -a -m 1 '^Point: ' "$E2E_LOG")"
fi

kill -0 "$E2E_PID" 2>/dev/null || fail "kelvane is no longer running"
tap Escape
expect_exit_status 0
echo "PASS ($damage: $(frame_count) frames, tree of $points points)"
