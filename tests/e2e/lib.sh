# Shared steps of the end-to-end tests: each test runs the real program on a private Xvfb
# display, reads its console and drives it with real X input (xdotool), waiting for
# conditions with generous limits, never for a fixed time.
#
# Environment (set by CTest): KELVANE (the program), KELVANE_RUN_DIR (its working directory,
# holding Shaders/ and Resources/).
set -euo pipefail

E2E_TIMEOUT=${E2E_TIMEOUT:-240} # seconds for any one condition; software GL can be slow
E2E_TMP=$(mktemp -d /tmp/kelvane-e2e.XXXXXX)
E2E_LOG="$E2E_TMP/console.log"
E2E_PID=
E2E_XVFB=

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

# A display of our own, so tests can run in parallel without sharing keyboard focus.
start_display() {
    local display=$(( 100 + RANDOM % 800 ))
    local tries=0
    while [ -e "/tmp/.X${display}-lock" ] || [ -e "/tmp/.X11-unix/X${display}" ]; do
        display=$(( 100 + RANDOM % 800 ))
    done
    # The screen is exactly the window's size, so the window sits at (0, 0) and the pointer can
    # start at its centre: the first cursor position GLFW reports in disabled mode is then the
    # centre the mouse-look system starts from, and the start view is the scene's.
    Xvfb ":${display}" -screen 0 1280x720x24 -nolisten tcp >"$E2E_TMP/xvfb.log" 2>&1 &
    E2E_XVFB=$!
    export DISPLAY=":${display}"
    until xdpyinfo >/dev/null 2>&1; do
        tries=$((tries + 1))
        kill -0 "$E2E_XVFB" 2>/dev/null || fail "Xvfb did not start on $DISPLAY"
        [ $tries -lt $((E2E_TIMEOUT * 10)) ] || fail "Xvfb did not answer on $DISPLAY"
        sleep 0.1
    done
    xdotool mousemove 640 360
    export LIBGL_ALWAYS_SOFTWARE=1
}

# start_kelvane [args...]: starts the program in the background from its run directory.
start_kelvane() {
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
    wait_until "the Kelvane window" have_window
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
screenshot() { import -window "$E2E_WINDOW" "$1"; }

# pixel <file> <x> <y>: prints "r g b" (0..255) of one pixel of a PNG.
pixel() { convert "$1" -format "%[fx:int(255*u.p{$2,$3}.r)] %[fx:int(255*u.p{$2,$3}.g)] %[fx:int(255*u.p{$2,$3}.b)]" info:; }
