#!/usr/bin/env bash
# Builds Kelvane with its tests and runs every test through CTest.
#   ./test.sh              normal build in build/
#   ./test.sh --sanitize   AddressSanitizer + UndefinedBehaviorSanitizer build in build-sanitize/
set -euo pipefail
cd "$(dirname "$0")"
source tools/packages.sh

build_dir=build
cmake_args=(-DKELVANE_BUILD_TESTS=ON)
for arg in "$@"; do
    case "$arg" in
        --sanitize) build_dir=build-sanitize; cmake_args+=(-DKELVANE_SANITIZE=ON) ;;
        *) echo "usage: $0 [--sanitize]" >&2; exit 2 ;;
    esac
done

read -r -a packages <<<"$(echo $KELVANE_BUILD_PACKAGES $KELVANE_TEST_PACKAGES)"
kelvane_ensure_packages "${packages[@]}"

jobs=$(nproc)
cmake -S . -B "$build_dir" "${cmake_args[@]}" >/dev/null
cmake --build "$build_dir" -j "$jobs"

# GL and end-to-end tests need an X display; without one, a private Xvfb serves them all.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    trap kelvane_stop_xvfb EXIT
    kelvane_start_xvfb
    echo "No display: running the tests under Xvfb on ${DISPLAY}"
fi
# Mesa's software renderer, so GL results do not depend on the machine's GPU.
export LIBGL_ALWAYS_SOFTWARE=1

ctest --test-dir "$build_dir" --output-on-failure -j "$jobs"
