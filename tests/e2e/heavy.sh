#!/usr/bin/env bash
# The real program with the largest inputs we promise to survive; it starts, draws frames and
# ends with status 0 on Escape. CTest labels these "heavy": the normal suite runs them once,
# the sanitizer suite leaves them out.
#   heavy.sh huge_face    Monkey.obj is one concave face of a million corners in a plane
#                         through the origin (the hardest case for ear clipping)
#   heavy.sh big_wall     Wall.obj is a wall of two million triangles, all collidable (eight
#                         million for the four walls), with the address space limited to 8 GB
#   heavy.sh big_wall_6gb the same wall with the address space limited to 6 GB: what does not
#                         fit is skipped with its "Not enough memory" line, and nothing crashes
# Reading and drawing take long on two cores and software GL: each condition gets 25 minutes.
E2E_TIMEOUT=${E2E_TIMEOUT:-1500}
source "$(dirname "$0")/lib.sh"

mode=${1:?usage: heavy.sh huge_face|big_wall|big_wall_6gb}

make_run_dir
address_space_kb=unlimited

case $mode in
    huge_face)
        # A star of 1,000,000 corners alternating between radius 0.8 and 0.6 in the plane
        # z = 0, with the monkey's material library and material.
        rm "$run/Resources/Monkey.obj"
        LC_ALL=C awk -v n=1000000 'BEGIN {
            print "mtllib Monkey.mtl"; print "o HugeFace"
            pi = atan2(0, -1)
            for (i = 0; i < n; i++) {
                r = (i % 2) ? 0.6 : 0.8; a = 2 * pi * i / n
                printf "v %.6f %.6f 0\n", r * cos(a), r * sin(a)
            }
            print "usemtl marble"
            printf "f"
            for (i = 1; i <= n; i++) printf " %d", i
            printf "\n"
        }' >"$run/Resources/Monkey.obj"
        ;;
    big_wall | big_wall_6gb)
        # 1000 by 1000 quads over the wall's 8 by 5 units, with texture coordinates over the
        # facade and one normal: two million triangles, read for each of the four walls. The
        # generator of the tests' wall (tests/support/WallModel.h) writes it, with five decimals
        # and no comment or smoothing line; the scene's Wall.mtl stays beside it.
        rm "$run/Resources/Wall.obj"
        "${KELVANE_WALL_MODEL:?the wall model writer (set by CTest)}" --decimals 5 --plain \
            "$run/Resources/Wall.obj" 1000x1000 || fail "could not write the wall model"
        # The address space the viewer may take: 8 GB, or 6.
        address_space_kb=$((8 * 1024 * 1024))
        [ "$mode" = big_wall_6gb ] && address_space_kb=$((6 * 1024 * 1024))
        ;;
    *) fail "unknown mode '$mode'" ;;
esac

start_display
ulimit -v "$address_space_kb"
start_kelvane
wait_for_window
if [ "$mode" != huge_face ]; then
    # A frame of eight million triangles and their tree's cells takes many seconds on software
    # GL, and the console reaches its file in blocks of many frames: frames are seen on the
    # screen instead. The scene appears, and holding W changes it.
    wait_until "the scene on the screen" scene_drawn
    before=$last_shot
    press w
    wait_until "the picture to change while flying forward" picture_changed_from "$before"
    release w
else
    wait_until "the first frame" console_has "Intersection took"
    wait_for_frames 3
fi
kill -0 "$E2E_PID" 2>/dev/null || fail "kelvane is no longer running"
grep -E '^VmPeak|^VmHWM' "/proc/$E2E_PID/status" | tr -s ' \t' ' ' | tr '\n' ' ' >"$E2E_TMP/peak" || true
tap Escape
expect_exit_status 0
# The console is complete once the program has ended. Under 6 GB the collision tree (and with it
# its lines) or other parts may not fit, each said in its own line; nothing else may fail.
failures='Failed to|ERROR::|objl::Loader::|Not enough memory'
[ "$mode" = big_wall_6gb ] && failures='Failed to|ERROR::|objl::Loader::'
grep -aq -E "$failures" "$E2E_LOG" &&
    fail "a file failed to load: $(grep -a -m 3 -E "$failures" "$E2E_LOG")"
if [ "$mode" = big_wall_6gb ]; then
    echo "out of memory: $(grep -a '^Not enough memory' "$E2E_LOG" | sort | uniq -c | tr '\n' ';')"
    echo "PASS ($mode: peak $(grep -a -o 'VmPeak.*' "$E2E_TMP/peak" 2>/dev/null))"
    exit 0
fi
grep -aqE '^Building tree with [1-9][0-9]* points' "$E2E_LOG" || fail "no tree was built"
echo "PASS ($mode: $(frame_count) frames)"
