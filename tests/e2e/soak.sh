#!/usr/bin/env bash
# Soak run: the real program under Xvfb with scripted random input (W, A, S, D, P, R, Q and
# mouse motion; never Escape until the end) for a given time. Checks that the resident memory
# does not grow beyond a small bound after the warm-up, that every "Point: " line holds finite
# numbers, and that Escape then ends the program with status 0.
#   soak.sh [seconds]   (default 600)
source "$(dirname "$0")/lib.sh"

duration=${1:-600}
warmup=$(( duration / 6 < 60 ? duration / 6 : 60 ))
[ "$warmup" -ge 10 ] || warmup=10
growth_limit_kb=${SOAK_GROWTH_LIMIT_KB:-16384}
RANDOM=20261218 # the same input sequence on every run

rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$E2E_PID/status"; }

start_display
start_kelvane
wait_for_window
wait_until "the first drawn frame" console_has "Intersection took"
rss_start=$(rss_kb)

keys=(w a s d p r q)
start=$SECONDS
rss_warm=
while [ $((SECONDS - start)) -lt "$duration" ]; do
    kill -0 "$E2E_PID" 2>/dev/null || fail "kelvane died during the soak run"
    if [ -z "$rss_warm" ] && [ $((SECONDS - start)) -ge "$warmup" ]; then
        rss_warm=$(rss_kb)
    fi
    case $((RANDOM % 3)) in
        0) move_mouse_by $((RANDOM % 81 - 40)) $((RANDOM % 61 - 30)) ;;
        1) key=${keys[$((RANDOM % ${#keys[@]}))]}
           press "$key"; sleep 0.$((RANDOM % 4 + 1)); release "$key" ;;
        2) key=${keys[$((RANDOM % 4))]}
           press "$key"; move_mouse_by $((RANDOM % 41 - 20)) 0; sleep 0.$((RANDOM % 3 + 1)); release "$key" ;;
    esac
done
[ -n "$rss_warm" ] || rss_warm=$rss_start
rss_end=$(rss_kb)

tap Escape
expect_exit_status 0

# Every hit line must hold nine finite numbers: the point and the triangle's three corners.
bad=$(grep '^Point: ' "$E2E_LOG" | grep -ciE 'nan|inf' || true)
[ "$bad" -eq 0 ] || fail "$bad hit lines hold non-finite numbers"
hits=$(grep -c '^Point: ' "$E2E_LOG" || true)
frames=$(grep -c '^Intersection took' "$E2E_LOG" || true)
growth=$((rss_end - rss_warm))
echo "soak: ${duration} s, ${frames} frames, ${hits} hit lines; resident memory ${rss_start} kB at start, ${rss_warm} kB after ${warmup} s, ${rss_end} kB at the end (growth ${growth} kB, limit ${growth_limit_kb} kB)"
[ "$growth" -le "$growth_limit_kb" ] || fail "resident memory grew by ${growth} kB after the warm-up"
[ "$frames" -gt 0 ] || fail "no frame was drawn"
echo "PASS"
