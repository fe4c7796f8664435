# Shared steps of the end-to-end tests: each test runs the real program on a private Xvfb
# display, reads its console and drives it with real X input (xdotool), waiting for
# conditions with generous limits, never for a fixed time.
#
# Environment (set by CTest): KELVANE (the program), KELVANE_RUN_DIR (its working directory,
# holding Shaders/ and Resources/), KELVANE_WALL_MODEL (the large wall's writer, for heavy.sh).
set -euo pipefail

E2E_TIMEOUT=${E2E_TIMEOUT:-240} # seconds for any one condition; software GL can be slow
E2E_TMP=$(mktemp -d /tmp/kelvane-e2e.XXXXXX)
E2E_LOG="$E2E_TMP/console.log"
E2E_PID=
E2E_XVFB=
E2E_DISPLAY_ERROR=

fail() {
    echo "FAIL: $*" >&2
    if [ -f "$E2E_LOG" ]; then
        echo "---- last console lines ----" >&2
        tail -n 40 "$E2E_LOG" | cut -c1-300 >&2
    fi
    exit 1
}

e2e_cleanup() {
    [ -n "$E2E_PID" ] && kill "$E2E_PID" 2>/dev/null || true
    [ -n "$E2E_XVFB" ] && kill "$E2E_XVFB" 2>/dev/null || true
    wait 2>/dev/null || true
    if [ -z "${E2E_KEEP:-}" ]; then rm -rf "$E2E_TMP"; fi
}
trap e2e_cleanup EXIT

# A display of our own, so tests can run in parallel without sharing keyboard focus. Xvfb
# chooses a free display number itself (-displayfd) and reports it once it accepts clients, so
# no other test can take the same number between choosing and claiming it. -noreset keeps the
# server from regenerating itself each time its last client leaves (between two xdotool calls,
# say), which it would otherwise do while the next client is connecting.
start_display() {
    local attempt
    for attempt in 1 2 3; do
        if try_display; then
            export LIBGL_ALWAYS_SOFTWARE=1
            return 0
        fi
        # A display that answered once and then refused a client has only been seen on a
        # loaded machine; a new server on a new number is the remedy, and the reason is kept.
        echo "note: display ${DISPLAY:-?} failed ($E2E_DISPLAY_ERROR); starting another ($attempt of 3)" >&2
        kill "$E2E_XVFB" 2>/dev/null || true
        wait "$E2E_XVFB" 2>/dev/null || true
        E2E_XVFB=
    done
    fail "no usable display: $E2E_DISPLAY_ERROR"
}

# One attempt at a display; on failure E2E_DISPLAY_ERROR says why.
try_display() {
    local numberfile=$E2E_TMP/display-number
    : >"$numberfile"
    Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp -noreset 3>"$numberfile" >"$E2E_TMP/xvfb.log" 2>&1 &
    E2E_XVFB=$!
    local deadline=$((SECONDS + E2E_TIMEOUT))
    xvfb_until "$deadline" "report its display" test -s "$numberfile" || return 1
    export DISPLAY=":$(head -n 1 "$numberfile")"
    # The screen is the window's size, so the window sits at (0, 0) and the pointer starts at
    # its centre, where the mouse-look system expects it.
    xvfb_until "$deadline" "answer on $DISPLAY" pointer_at_centre
}
pointer_at_centre() { xdpyinfo >/dev/null 2>&1 && xdotool mousemove 640 360 2>/dev/null; }

# xvfb_until <deadline> <what Xvfb should do> <command...>: retries the command while the
# display's Xvfb runs; if Xvfb ends or the deadline passes first, says why in
# E2E_DISPLAY_ERROR and fails.
xvfb_until() {
    local deadline=$1 what=$2
    shift 2
    until "$@"; do
        if ! kill -0 "$E2E_XVFB" 2>/dev/null; then
            E2E_DISPLAY_ERROR="Xvfb ended before it could $what: $(head -c 300 "$E2E_TMP/xvfb.log")"
            return 1
        fi
        [ $SECONDS -lt $deadline ] || { E2E_DISPLAY_ERROR="Xvfb did not $what in time"; return 1; }
        sleep 0.1
    done
}

# make_run_dir: a run directory of the test's own in $run (and E2E_RUN_DIR), holding links to
# the build's Shaders/ and Resources/ files, so a test can put a file of its own in place of
# one link while others run side by side.
make_run_dir() {
    run=$E2E_TMP/run
    mkdir -p "$run/Resources" "$run/Shaders"
    local file
    for file in "$KELVANE_RUN_DIR"/Resources/* "$KELVANE_RUN_DIR"/Shaders/*; do
        ln -s "$(readlink -f "$file")" "$run/${file#"$KELVANE_RUN_DIR"/}"
    done
    export E2E_RUN_DIR=$run
}

# start_kelvane [args...]: starts the program in the background from its run directory.
start_kelvane() {
    E2E_ARGS=("$@")
    (cd "${E2E_RUN_DIR:-$KELVANE_RUN_DIR}" && exec "$KELVANE" "$@") >"$E2E_LOG" 2>&1 &
    E2E_PID=$!
}

# wait_until <description> <command...>: retries the command until it succeeds.
wait_until() {
    local what=$1
    shift
    local deadline=$((SECONDS + E2E_TIMEOUT))
    until "$@"; do
        [ $SECONDS -lt $deadline ] || fail "timed out waiting for $what"
        if [ -n "$E2E_PID" ] && ! kill -0 "$E2E_PID" 2>/dev/null; then
            "$@" && return 0
            fail "kelvane exited while waiting for $what"
        fi
        sleep 0.2
    done
}

console_has() { grep -q -- "$1" "$E2E_LOG" 2>/dev/null; }
console_count() { grep -c -- "$1" "$E2E_LOG" 2>/dev/null || true; }

# Prints the id of the window titled exactly "Kelvane", if there is one.
kelvane_window() { xdotool search --onlyvisible --name '^Kelvane$' 2>/dev/null | head -n 1; }
have_window() { [ -n "$(kelvane_window)" ]; }

# Waits for the window, focuses it and keeps its id in E2E_WINDOW.
wait_for_window() {
    # The windowing library has, rarely, failed to open its window at all (status -1, before
    # anything is printed) when it connected while the X server regenerated itself; -noreset
    # should have removed that, and this stays as a guard: start again, at most three times,
    # and only in exactly that case.
    local deadline=$((SECONDS + E2E_TIMEOUT))
    until have_window; do
        if ! kill -0 "$E2E_PID" 2>/dev/null && ! have_window; then
            local status=0
            wait "$E2E_PID" || status=$?
            if [ "$status" -eq 255 ] && [ ! -s "$E2E_LOG" ] && [ "${E2E_RESTARTS:-0}" -lt 3 ]; then
                E2E_RESTARTS=$(( ${E2E_RESTARTS:-0} + 1 ))
                echo "note: kelvane could not open its window (status 255, no output); starting it again ($E2E_RESTARTS of 3)" >&2
                start_kelvane "${E2E_ARGS[@]}"
                continue
            fi
            E2E_PID=
            fail "kelvane exited with status $status before its window appeared"
        fi
        [ $SECONDS -lt $deadline ] || fail "timed out waiting for the Kelvane window"
        sleep 0.2
    done
    E2E_WINDOW=$(kelvane_window)
    wait_until "focus on the Kelvane window" focus_window
}
# Without a window manager nothing gives the window the focus, so we do; keyboard input
# through XTEST then goes to it.
focus_window() {
    xdotool windowfocus "$E2E_WINDOW" 2>/dev/null && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$E2E_WINDOW" ]
}

window_size() { xwininfo -id "$E2E_WINDOW" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'; }

# Real X input through the XTEST extension, to the focused window.
press() { xdotool keydown "$1"; }
release() { xdotool keyup "$1"; }
tap() { xdotool key "$1"; }
move_mouse_by() { xdotool mousemove_relative -- "$1" "$2"; }

# Waits for the program to end and checks its exit status.
expect_exit_status() {
    local expected=$1
    local deadline=$((SECONDS + E2E_TIMEOUT))
    while kill -0 "$E2E_PID" 2>/dev/null; do
        [ $SECONDS -lt $deadline ] || fail "kelvane did not exit"
        sleep 0.2
    done
    local status=0
    wait "$E2E_PID" || status=$?
    E2E_PID=
    [ "$status" -eq "$expected" ] || fail "exit status $status, expected $expected"
}

# screenshot <file>: the window's contents as a PNG.
# import waits forever for a window whose client has just died, so it gets a limit.
screenshot() { timeout 60 import -window "$E2E_WINDOW" "$1"; }

# Frames seen on the screen, for runs whose console cannot tell (closed, or written in large
# blocks while frames are slow): take_shot takes a new screenshot, named in $last_shot;
# scene_drawn holds once the sky fills the top rows of the start view; picture_changed_from
# <file> holds once the screen differs from that screenshot in more than 5,000 pixels.
shot=0
take_shot() {
    shot=$((shot + 1))
    last_shot="$E2E_TMP/shot-$shot.png"
    screenshot "$last_shot"
}
scene_drawn() {
    take_shot
    sky_fills_top "$last_shot"
}
picture_changed_from() {
    take_shot
    [ "$(differing_pixels "$1" "$last_shot")" -gt 5000 ]
}
# differing_pixels <file> <file>: how many pixels of two same-sized PNGs differ by more than 2%.
differing_pixels() {
    local count
    count=$(compare -metric AE -fuzz 2% "$1" "$2" null: 2>&1 || true)
    echo "${count%.*}"
}

# pixel <file> <x> <y>: prints "r g b" (0..255) of one pixel of a PNG.
pixel() { convert "$1" -format "%[fx:int(255*u.p{$2,$3}.r)] %[fx:int(255*u.p{$2,$3}.g)] %[fx:int(255*u.p{$2,$3}.b)]" info:; }

# The console without its last line, which the program may still be writing.
complete_log() { sed '$d' "$E2E_LOG" 2>/dev/null; }
# The hit of the latest "Point: " line as "x y z" (empty before the first hit).
last_hit() { complete_log | grep -a '^Point: ' | tail -n 1 | sed 's/^Point: //; s/ ||.*//; s/,//g'; }
hit_count() { complete_log | grep -a -c '^Point: ' || true; }
# last_hit_matches <awk condition on x, y, z>: e.g. 'z < -9'
last_hit_matches() {
    local hit
    hit=$(last_hit)
    [ -n "$hit" ] && echo "$hit" | awk "{x = \$1; y = \$2; z = \$3; exit !($1)}"
}
# Waits until `count` more hit lines have been written, so the state after an input has been
# drawn a few times.
wait_for_hits() {
    local target=$(( $(hit_count) + $1 ))
    wait_until "$1 more hit lines" hits_at_least "$target"
}
hits_at_least() { [ "$(hit_count)" -ge "$1" ]; }
# Frames are counted by the timing line every view-ray query writes, hit or not.
frame_count() { complete_log | grep -a -c '^Intersection took' || true; }
frames_at_least() { [ "$(frame_count)" -ge "$1" ]; }
wait_for_frames() {
    local target=$(( $(frame_count) + $1 ))
    wait_until "$1 more frames" frames_at_least "$target"
}
# The distinct hit lines among those written in the last `frames` frames.
distinct_recent_hits() {
    awk -v frames="$1" '/^Intersection took/ {n++} {line[NR] = $0; frame[NR] = n}
        END {for (i = 1; i <= NR; i++) if (frame[i] > n - frames && line[i] ~ /^Point: /) seen[line[i]] = 1;
             for (h in seen) c++; print c + 0}' <(complete_log)
}

# Moves the mouse by (dx, dy) in small steps, as a hand would.
turn_by() {
    local dx=$1 dy=$2 steps=10 i
    for i in $(seq 1 $steps); do
        xdotool mousemove_relative -- $(( dx * i / steps - dx * (i - 1) / steps )) $(( dy * i / steps - dy * (i - 1) / steps ))
    done
}

# pixels <file> <w>x<h>+<x>+<y>: "r g b" (0..255) per pixel of a region of a PNG.
pixels() {
    convert "$1" -crop "$2" +repage -depth 8 txt:- | awk -F'[(),]' 'NR > 1 {print int($3), int($4), int($5)}'
}
# count_pixels <file> <region> <awk condition on r, g, b>: how many pixels of the region match.
count_pixels() {
    pixels "$1" "$2" | awk "{r = \$1; g = \$2; b = \$3} ($3) {n++} END {print n + 0}"
}
# sky_pixels <file>: how many pixels of the top 120 rows have the sky's colour (153, 230, 230);
# sky_fills_top <file> holds when they are most of them, as in the start view.
sky_pixels() {
    count_pixels "$1" 1280x120+0+0 'r >= 150 && r <= 156 && g >= 227 && g <= 232 && b >= 227 && b <= 232'
}
sky_fills_top() { [ "$(sky_pixels "$1")" -gt 20000 ]; }
# The kd-tree's lines are orange; ground, walls and sky are not that saturated toward red.
ORANGE='r > 140 && r - b > 90 && r - g > 25'
# patch_luma <file> <cx> <cy>: median brightness of the non-line pixels of a 9 by 9 patch.
patch_luma() {
    pixels "$1" "9x9+$(( $2 - 4 ))+$(( $3 - 4 ))" |
        awk "{r = \$1; g = \$2; b = \$3} !($ORANGE) {print 0.299 * r + 0.587 * g + 0.114 * b}" |
        sort -n | awk '{v[NR] = $1} END {if (NR) print v[int((NR + 1) / 2)]; else print -1}'
}
# project <x> <y> <z> <yaw> <pitch>: screen position "px py" of a world point seen by the scene's
# camera at (0, 3, 4) with that yaw and pitch (degrees): field of view 70, aspect 1.5, drawn
# into the 1280 by 720 window.
project() {
    awk -v X="$1" -v Y="$2" -v Z="$3" -v yaw="$4" -v pitch="$5" 'BEGIN {
        pi = atan2(0, -1); t = yaw * pi / 180; p = pitch * pi / 180
        dx = X; dy = Y - 3; dz = Z - 4
        fx = -sin(t) * cos(p); fy = sin(p); fz = -cos(t) * cos(p)
        rx = cos(t); rz = -sin(t)
        ux = sin(t) * sin(p); uy = cos(p); uz = cos(t) * sin(p)
        depth = dx * fx + dy * fy + dz * fz
        k = sin(35 * pi / 180) / cos(35 * pi / 180)
        nx = (dx * rx + dz * rz) / depth / (1.5 * k)
        ny = (dx * ux + dy * uy + dz * uz) / depth / k
        printf "%d %d\n", (nx + 1) / 2 * 1280, (1 - ny) / 2 * 720 }'
}
