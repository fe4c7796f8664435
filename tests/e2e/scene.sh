#!/usr/bin/env bash
# The whole program as a person uses it: start-up console, the start view and what the
# screen shows, flying, looking around, riding and extending the path, multisampling, quitting.
source "$(dirname "$0")/lib.sh"
shots=${KELVANE_SCREENSHOT_DIR:-$E2E_TMP}

start_display
start_kelvane
wait_for_window
wait_until "the first frame" console_has "Intersection took"
wait_for_hits 3

# -- Start-up console: model reading, material libraries, the tree's build time.
console_has $'\t| vertices > ' || fail "no model-reading progress line"
console_has "- find materials in: Resources/" || fail "no material-library line"
grep -aqE '^Building tree with [1-9][0-9]* points took [0-9]+ microseconds$' "$E2E_LOG" ||
    fail "no 'Building tree with N points took M microseconds' line with N above 0"
grep -aq -E 'Failed to|ERROR::' "$E2E_LOG" && fail "a file failed to load"

# -- The start view looks at wall A, which stands at z = -2.
first=$(grep -a -m 1 '^Point: ' "$E2E_LOG" | sed 's/^Point: //; s/ ||.*//; s/,//g')
echo "$first" | awk '{exit !($1 > -0.01 && $1 < 0.01 && $2 > 2.99 && $2 < 3.01 && $3 > -2.1 && $3 < -1.9)}' ||
    fail "the start view hits ($first), not wall A in front of the camera"

screenshot "$shots/scene-start.png"
sky_fills_top "$shots/scene-start.png" ||
    fail "the sky colour fills only $(sky_pixels "$shots/scene-start.png") pixels of the top rows"
marker=$(count_pixels "$shots/scene-start.png" 40x40+620+340 'r > 110 && g < 70 && b < 70')
[ "$marker" -gt 15 ] || fail "no red marker at the centre of the view ($marker pixels)"
# One half-transparent line over the sky is half orange, half sky blue: (204, 179, 128) where it
# covers a pixel whole, nearer the sky where it covers part of one; the sky (153, 230, 230) is
# bluer than red. (ORANGE only matches where two lines or more overlap in the sky.)
LINE_OVER_SKY='r - b > 20'
lines=$(count_pixels "$shots/scene-start.png" 1280x120+0+0 "$LINE_OVER_SKY")
[ "$lines" -gt 500 ] || fail "the kd-tree's lines show in only $lines pixels of the sky"

# -- Mouse motion turns the view: 497 units left and 191 down turn it by 49.7 degrees of yaw and
#    -19.1 of pitch (sensitivity 0.1), onto the ground behind the ring, where its shadow falls.
#    The light comes from (1, 1, 1), so the ring's rightmost point (-4.2, 2, 0) throws its
#    shadow to (-6.2, 0, -2), while (-5.5, 0, -3) lies in the open light.
turn_by -497 191
wait_until "the view to turn onto the ground beside the ring" last_hit_matches 'y > -0.01 && y < 0.01 && x < -6 && x > -7.2'
wait_for_hits 3
screenshot "$shots/scene-shadow.png"
read -r sx sy <<<"$(project -6.2 0 -2 49.7 -19.1)"
read -r lx ly <<<"$(project -5.5 0 -3 49.7 -19.1)"
# The patches leave out the pixels the kd-tree's lines cross. Where a line covers only part of a
# pixel it tints the ground without making it ORANGE; the ground itself, lit or in shadow, has red
# at most about 25 above green, so every pixel beyond that is left out (the ring's cells run
# through the shadow).
LINE_ON_GROUND='r - g > 28'
shadowed=$(ORANGE=$LINE_ON_GROUND patch_luma "$shots/scene-shadow.png" "$sx" "$sy")
lit=$(ORANGE=$LINE_ON_GROUND patch_luma "$shots/scene-shadow.png" "$lx" "$ly")
echo "ground brightness: shadowed $shadowed at ($sx, $sy), lit $lit at ($lx, $ly)"
awk -v s="$shadowed" -v l="$lit" 'BEGIN {exit !(s >= 0 && l > 0 && s < 0.8 * l)}' ||
    fail "the ring's shadow is not darker than the lit ground (shadowed $shadowed, lit $lit)"

# -- Q toggles multisampling on press: the smoothed lines and every edge change; a second Q
#    gives the first picture back (the region holds no moving object).
region=640x300+0+0
convert "$shots/scene-shadow.png" -crop "$region" +repage "$E2E_TMP/q0.png"
tap q
wait_for_hits 3
screenshot "$E2E_TMP/q1-full.png"
convert "$E2E_TMP/q1-full.png" -crop "$region" +repage "$E2E_TMP/q1.png"
tap q
wait_for_hits 3
screenshot "$E2E_TMP/q2-full.png"
convert "$E2E_TMP/q2-full.png" -crop "$region" +repage "$E2E_TMP/q2.png"
changed=$(differing_pixels "$E2E_TMP/q0.png" "$E2E_TMP/q1.png")
restored=$(differing_pixels "$E2E_TMP/q0.png" "$E2E_TMP/q2.png")
echo "multisampling: $changed pixels changed by Q, $restored differ after Q again"
[ "$changed" -gt 1000 ] || fail "Q changed only $changed pixels"
[ "$restored" -lt 200 ] || fail "a second Q did not restore the picture ($restored pixels differ)"

# -- Back to the start view, then W flies forward through wall A into the room, until the view
#    ray meets wall B at z = -10.
turn_by 497 -191
wait_until "the view to return to wall A" last_hit_matches 'z > -2.1 && z < -1.9 && y > 2.99 && y < 3.01'
press w
wait_until "flying forward into the room, the view ray reaching wall B" last_hit_matches 'z < -9.8 && z > -10.2'
release w

# -- P rides the path: with no key held, successive hits differ; P again returns to free
#    flight, where the view stands still (the same hit, or none, frame after frame).
# Where the ride starts (after the last ride, and how far a slow frame carries it) decides
# what the view meets first: it may look past everything for a while, so the test waits for
# hits that change rather than judging one fixed stretch of frames.
path_runs() { [ "$(distinct_recent_hits 20)" -ge 5 ]; }
tap p
wait_until "the camera to ride the path (5 different hits in 20 frames)" path_runs
tap p
wait_for_frames 5
wait_for_frames 10
standing=$(distinct_recent_hits 10)
[ "$standing" -le 1 ] || fail "back in free flight the hits still change ($standing different in 10 frames)"

# -- R appends the current point and view to the path; the path still runs after it.
tap r
wait_for_frames 3
tap p
wait_until "the path to run after R (5 different hits in 20 frames)" path_runs
grep -a '^Point: ' "$E2E_LOG" | grep -qiE 'nan|inf' && fail "a hit line holds a non-finite number"

# -- Escape ends the program with status 0.
tap Escape
expect_exit_status 0
echo "PASS"
