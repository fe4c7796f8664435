#!/usr/bin/env bash
# Soak run: the real program under Xvfb with scripted random input (W, A, S, D, P, R, Q and
# mouse motion; never Escape until the end) for a given time. Checks that frames keep coming,
# that the resident memory does not grow beyond a small bound after the warm-up (the first
# minute, or a sixth of a shorter run; compared with multisampling as it was then), that
# every "Point: " line holds nine finite numbers, and that Escape then ends the program with
# status 0.
#   soak.sh [seconds]   (default 600)
source "$(dirname "$0")/lib.sh"

duration=${1:-600}
warmup=$(( duration / 6 < 60 ? duration / 6 : 60 ))
[ "$warmup" -ge 10 ] || warmup=10
growth_limit_kb=${SOAK_GROWTH_LIMIT_KB:-16384}
RANDOM=20261218 # the same input sequence on every run

rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$E2E_PID/status" 2>/dev/null || true; }
# A hung program stays alive; the frame count tells. The console is block-buffered when it
# goes to a file (some thirty frames to a block), and software GL on a loaded machine may take
# seconds per frame, so progress is judged over the generous condition limit.
stall_limit=$E2E_TIMEOUT

start_display
start_kelvane
wait_for_window
wait_until "the first drawn frame" console_has "Intersection took"
rss_start=$(rss_kb)

keys=(w a s d p r q)
start=$SECONDS
rss_warm=
rss_peak=0
q_presses=0 # Q toggles multisampling; memory is compared in the same state
warm_q=0
checked_at=$SECONDS
checked_frames=$(frame_count)
while [ $((SECONDS - start)) -lt "$duration" ]; do
    if ! kill -0 "$E2E_PID" 2>/dev/null; then
        status=0
        wait "$E2E_PID" || status=$?
        E2E_PID=
        fail "kelvane ended during the soak run with status $status"
    fi
    if [ -z "$rss_warm" ] && [ $((SECONDS - start)) -ge "$warmup" ]; then
        rss_warm=$(rss_kb)
        warm_q=$q_presses
    fi
    if [ -n "$rss_warm" ]; then
        rss=$(rss_kb)
        [ -z "$rss" ] || [ "$rss" -le "$rss_peak" ] || rss_peak=$rss
    fi
    if [ $((SECONDS - checked_at)) -ge "$stall_limit" ]; then
        frames_now=$(frame_count)
        [ "$frames_now" -gt "$checked_frames" ] || fail "no frame in ${stall_limit} s: the program hangs"
        checked_at=$SECONDS
        checked_frames=$frames_now
    fi
    case $((RANDOM % 3)) in
        0) move_mouse_by $((RANDOM % 81 - 40)) $((RANDOM % 61 - 30)) ;;
        1) key=${keys[$((RANDOM % ${#keys[@]}))]}
           [ "$key" != q ] || q_presses=$((q_presses + 1))
           press "$key"; sleep 0.$((RANDOM % 4 + 1)); release "$key" ;;
        2) key=${keys[$((RANDOM % 4))]}
           press "$key"; move_mouse_by $((RANDOM % 41 - 20)) 0; sleep 0.$((RANDOM % 3 + 1)); release "$key" ;;
    esac
done
[ -n "$rss_warm" ] || rss_warm=$rss_start
if [ $(((q_presses - warm_q) % 2)) -ne 0 ]; then
    tap q
fi
wait_for_frames 40 # past one block of buffered console output
rss_end=$(rss_kb)
[ "$rss_end" -le "$rss_peak" ] || rss_peak=$rss_end

tap Escape
expect_exit_status 0

# Every hit line must be "Point: x, y, z || Triangle: a  |  b  |  c" with nine finite
# decimal numbers (the point and the triangle's three corners); nan, inf or a missing number
# fails the match.
number='-?[0-9]+(\.[0-9]+)?(e[-+]?[0-9]+)?'
triple="$number, $number, $number"
hits=$(grep -a -c '^Point: ' "$E2E_LOG" || true)
bad=$(grep -a '^Point: ' "$E2E_LOG" | grep -a -c -v -E "^Point: $triple \|\| Triangle: $triple  \|  $triple  \|  $triple\$" || true)
[ "$bad" -eq 0 ] || fail "$bad of $hits hit lines do not hold nine finite numbers, e.g. $(grep -a '^Point: ' "$E2E_LOG" | grep -a -v -E "^Point: $triple \|\| Triangle: $triple  \|  $triple  \|  $triple\$" | head -n 1)"
frames=$(grep -a -c '^Intersection took' "$E2E_LOG" || true)
growth=$((rss_end - rss_warm))
echo "soak: ${duration} s, ${frames} frames, ${hits} hit lines; resident memory ${rss_start} kB at start, ${rss_warm} kB after ${warmup} s, ${rss_end} kB at the end, peak ${rss_peak} kB after the warm-up (growth ${growth} kB, limit ${growth_limit_kb} kB)"
[ "$growth" -le "$growth_limit_kb" ] || fail "resident memory grew by ${growth} kB after the warm-up"
[ "$frames" -gt 0 ] || fail "no frame was drawn"
# The start view looks at wall A, so the view ray hits at least at first.
[ "$hits" -gt 0 ] || fail "no hit line at all"
echo "PASS"
