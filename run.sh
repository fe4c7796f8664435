#!/usr/bin/env bash
# Builds Kelvane and runs the viewer from the build directory, which holds "Shaders/" and the
# generated "Resources/". Arguments are passed on (for example: ./run.sh -a 8).
set -euo pipefail
cd "$(dirname "$0")"
source tools/packages.sh

read -r -a packages <<<"$(echo $KELVANE_BUILD_PACKAGES)"
kelvane_ensure_packages "${packages[@]}"

kelvane_tree_locked bash -c 'cmake -S . -B build -DKELVANE_BUILD_TESTS=OFF >/dev/null &&
    cmake --build build -j "$(nproc)" --target kelvane assets'

cd build
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec ./app/kelvane "$@"
fi

# No display: show that it works anyway, by running the viewer under Xvfb for a few seconds
# and saving a screenshot.
screenshot="$PWD/kelvane-screenshot.png"
echo "No display found (DISPLAY and WAYLAND_DISPLAY are unset): running under Xvfb and saving a screenshot to $screenshot"
trap 'kill "$viewer" 2>/dev/null || true; kelvane_stop_xvfb' EXIT
kelvane_start_xvfb
export LIBGL_ALWAYS_SOFTWARE=1
./app/kelvane "$@" >kelvane-console.log 2>&1 &
viewer=$!
# Wait for the first drawn frames (the first view-ray line), not a fixed time.
for _ in $(seq 1 1200); do
    grep -q "Intersection took" kelvane-console.log 2>/dev/null && break
    kill -0 "$viewer" 2>/dev/null || break
    sleep 0.1
done
sleep 2
window=$(xdotool search --name '^Kelvane$' 2>/dev/null | head -n 1 || true)
if [ -n "$window" ]; then
    import -window "$window" "$screenshot"
else
    import -window root "$screenshot"
fi
xdotool key --window "${window:-0}" Escape 2>/dev/null || kill "$viewer"
wait "$viewer" || true
echo "Screenshot saved to $screenshot (console output in $PWD/kelvane-console.log)"
