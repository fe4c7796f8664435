# Sourced by run.sh and test.sh: makes sure the Debian packages a command needs are installed.
# As root it installs the missing ones with apt-get; otherwise it prints the one line to run.

# Building and running the viewer.
KELVANE_BUILD_PACKAGES="cmake g++ make pkg-config python3-glad libglfw3-dev libglm-dev libstb-dev
    libgl-dev libgl1-mesa-dri xvfb xauth x11-utils xdotool imagemagick"
# Building and running the tests and benchmarks on top of that.
KELVANE_TEST_PACKAGES="libgtest-dev libgmock-dev libbenchmark-dev libtinyobjloader-dev libembree-dev
    zlib1g-dev clang libclang-rt-14-dev procps"

kelvane_ensure_packages() {
    local missing=()
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing missing Debian packages: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        # A fresh machine may have no package lists yet; one update is enough.
        apt-get update -qq || apt-get update
        apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null \
            || apt-get install -y --no-install-recommends "${missing[@]}"
    else
        echo "Missing Debian packages. Install them with:"
        echo "    sudo apt-get install ${missing[*]}"
        return 1
    fi
}

# Starts a private Xvfb on a free display number and exports DISPLAY; the caller stops it
# with kelvane_stop_xvfb (by its own process id, never by name).
kelvane_start_xvfb() {
    local display=90
    while [ -e "/tmp/.X${display}-lock" ] || [ -e "/tmp/.X11-unix/X${display}" ]; do
        display=$((display + 1))
    done
    # The window's size, with the pointer at its centre (see tests/e2e/lib.sh for why).
    Xvfb ":${display}" -screen 0 1280x720x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    KELVANE_XVFB_PID=$!
    export DISPLAY=":${display}"
    local tries=0
    until xdpyinfo >/dev/null 2>&1; do
        tries=$((tries + 1))
        if [ $tries -gt 300 ] || ! kill -0 "$KELVANE_XVFB_PID" 2>/dev/null; then
            echo "Xvfb did not start on display ${DISPLAY}" >&2
            return 1
        fi
        sleep 0.1
    done
    xdotool mousemove 640 360 2>/dev/null || true
}

kelvane_stop_xvfb() {
    if [ -n "${KELVANE_XVFB_PID:-}" ]; then
        kill "$KELVANE_XVFB_PID" 2>/dev/null || true
        wait "$KELVANE_XVFB_PID" 2>/dev/null || true
        KELVANE_XVFB_PID=
    fi
}
