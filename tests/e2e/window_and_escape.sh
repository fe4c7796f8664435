#!/usr/bin/env bash
# The real program opens one 1280 by 720 window titled "Kelvane" and ends with status 0 on
# Escape. With "-a" and no value it says so in one line and starts normally.
source "$(dirname "$0")/lib.sh"
start_display
start_kelvane "$@"
wait_for_window
[ "$(window_size)" = "1280x720" ] || fail "window size is $(window_size), expected 1280x720"
if [ "${1:-}" = "-a" ]; then
    wait_until "the -a message" console_has "-a needs a number of samples; keeping 4"
fi
tap Escape
expect_exit_status 0
echo "PASS"
