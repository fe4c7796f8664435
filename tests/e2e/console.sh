#!/usr/bin/env bash
# The real program with a console that is not there, or goes away: it starts, draws, flies and
# ends with status 0 on Escape.
#   console.sh stdout_closed     started with standard output closed
#   console.sh piped_into_head   standard output piped into `head -n 5`, which leaves early
# Frames are seen on the screen, since the console cannot tell: the sky fills the top rows
# once the scene is drawn, and holding W changes the picture while the viewer runs.
source "$(dirname "$0")/lib.sh"

mode=${1:?usage: console.sh stdout_closed|piped_into_head}
run_dir=${E2E_RUN_DIR:-$KELVANE_RUN_DIR}

start_display
case "$mode" in
    stdout_closed)
        (cd "$run_dir" && exec "$KELVANE" >&- 2>"$E2E_TMP/stderr") &
        E2E_PID=$!
        ;;
    piped_into_head)
        (cd "$run_dir" && exec "$KELVANE") > >(head -n 5 >"$E2E_LOG") 2>"$E2E_TMP/stderr" &
        E2E_PID=$!
        lines_at_least() { [ "$( (wc -l <"$E2E_LOG") 2>/dev/null || echo 0)" -ge "$1" ]; }
        wait_until "head to take its five lines and leave" lines_at_least 5
        ;;
    *) fail "unknown mode $mode" ;;
esac

wait_for_window

wait_until "the scene on the screen" scene_drawn
before=$last_shot
press w
wait_until "the picture to change while flying forward" picture_changed_from "$before"
release w

tap Escape
expect_exit_status 0
if [ -s "$E2E_TMP/stderr" ]; then
    echo "standard error:"; head -c 2000 "$E2E_TMP/stderr"
fi
echo "PASS"
