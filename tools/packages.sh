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
# with kelvane_stop_xvfb (by its own process id, never by name). Xvfb picks the number itself
# (-displayfd) and reports it once it accepts clients, so two commands started side by side
# never claim the same display.
kelvane_start_xvfb() {
    local numberfile
    numberfile=$(mktemp)
    # The window's size, with the pointer at its centre (see tests/e2e/lib.sh for why).
    Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp -noreset 3>"$numberfile" >/dev/null 2>&1 &
    KELVANE_XVFB_PID=$!
    local tries=0
    until [ -s "$numberfile" ] && DISPLAY=":$(head -n 1 "$numberfile")" xdpyinfo >/dev/null 2>&1; do
        tries=$((tries + 1))
        if [ $tries -gt 300 ] || ! kill -0 "$KELVANE_XVFB_PID" 2>/dev/null; then
            echo "Xvfb did not start" >&2
            rm -f "$numberfile"
            return 1
        fi
        sleep 0.1
    done
    export DISPLAY=":$(head -n 1 "$numberfile")"
    rm -f "$numberfile"
    xdotool mousemove 640 360 2>/dev/null || true
}

kelvane_stop_xvfb() {
    if [ -n "${KELVANE_XVFB_PID:-}" ]; then
        kill "$KELVANE_XVFB_PID" 2>/dev/null || true
        wait "$KELVANE_XVFB_PID" 2>/dev/null || true
        KELVANE_XVFB_PID=
    fi
}
