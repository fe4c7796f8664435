# Sourced by run.sh and test.sh: makes sure the Debian packages a command needs are installed.
# As root it installs the missing ones with apt-get; otherwise it prints the one line to run.

# Building and running the viewer.
KELVANE_BUILD_PACKAGES="cmake g++ make pkg-config python3-glad libglfw3-dev libglm-dev libstb-dev
    libgl-dev libgl1-mesa-dri xvfb xauth x11-utils xdotool imagemagick"
# Building and running the tests on top of that (clang for the sanitizer and fuzz builds, zlib as
# the PNG tests' second decoder).
KELVANE_TEST_PACKAGES="libgtest-dev libgmock-dev zlib1g-dev clang libclang-rt-14-dev procps"
# Building the benchmarks on top of those: Google Benchmark and the peers they are measured
# against. Only ./test.sh --bench and --ci need them.
KELVANE_BENCH_PACKAGES="libbenchmark-dev libtinyobjloader-dev libembree-dev"

# Seconds to wait for another package manager (a second ./test.sh, an apt-get in another
# terminal, a fresh machine's automatic upgrades) to let go of its lock before giving up.
KELVANE_APT_LOCK_TIMEOUT=${KELVANE_APT_LOCK_TIMEOUT:-900}

# kelvane_missing_packages <package...>: prints those of the packages that are not installed.
kelvane_missing_packages() {
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            echo "$package"
        fi
    done
}

kelvane_ensure_packages() {
    local missing=()
    mapfile -t missing < <(kelvane_missing_packages "$@")
    [ ${#missing[@]} -eq 0 ] && return 0

    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing Debian packages. Install them with:"
        echo "    sudo apt-get install ${missing[*]}"
        return 1
    fi

    # Our own commands take turns here: a second one started beside the first waits until the
    # first has installed, then finds the packages there instead of asking apt-get again.
    local lock status=0
    exec {lock}>/var/lock/kelvane-packages.lock
    if ! flock -n "$lock"; then
        echo "Waiting for another Kelvane command that is installing packages (at most ${KELVANE_APT_LOCK_TIMEOUT} s)"
        if ! flock -w "$KELVANE_APT_LOCK_TIMEOUT" "$lock"; then
            echo "Gave up after ${KELVANE_APT_LOCK_TIMEOUT} s: another Kelvane command still holds" \
                 "/var/lock/kelvane-packages.lock while installing packages" >&2
            exec {lock}>&-
            return 1
        fi
    fi
    mapfile -t missing < <(kelvane_missing_packages "$@")
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing missing Debian packages: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        # A fresh machine may have no package lists yet; one update is enough.
        kelvane_apt_get update && kelvane_apt_get install -y --no-install-recommends "${missing[@]}" || status=$?
    fi
    exec {lock}>&-
    return $status
}

# kelvane_apt_get <arguments...>: apt-get, quiet unless it fails, waiting up to
# KELVANE_APT_LOCK_TIMEOUT seconds in all for the locks that another package manager holds.
# A first try that finds a lock taken says so; then apt-get waits for dpkg's lock itself
# (DPkg::Lock::Timeout), and a run that failed on a lock it does not wait for (the package
# lists' lock of "apt-get update", the download directory's) is tried again. apt-get takes its
# locks before it changes anything, so a run that failed on one did nothing.
kelvane_apt_get() {
    local deadline=$((SECONDS + KELVANE_APT_LOCK_TIMEOUT)) wait=0 output status
    local locked="Could not get lock|Unable to acquire the dpkg frontend lock|Unable to lock"
    while :; do
        status=0
        output=$(apt-get -qq -o DPkg::Lock::Timeout=$wait "$@" 2>&1) || status=$?
        [ $status -eq 0 ] && return 0
        if ! grep -Eq "$locked" <<<"$output"; then
            echo "apt-get $* failed:" >&2
            echo "$output" >&2
            return $status
        fi
        if [ $SECONDS -ge "$deadline" ]; then
            echo "Gave up after ${KELVANE_APT_LOCK_TIMEOUT} s waiting for another package manager:" >&2
            grep -E "$locked" <<<"$output" >&2
            echo "Let it finish (or stop it) and run this command again; KELVANE_APT_LOCK_TIMEOUT sets the wait." >&2
            return $status
        fi
        if [ "$wait" -eq 0 ]; then
            echo "Waiting for another package manager to finish before apt-get $1 (at most ${KELVANE_APT_LOCK_TIMEOUT} s):"
            grep -E "$locked" <<<"$output"
        fi
        sleep 2
        wait=$((deadline > SECONDS ? deadline - SECONDS : 1))
    done
}

# kelvane_tree_locked <command...>: runs the command holding this tree's build lock, waiting for
# it (and saying so) while another command of the tree holds it. Two ./test.sh or ./run.sh at
# once would configure and build into the same directories, relinking binaries and re-making
# build/Shaders under each other's running tests. The lock is taken on the tree's directory and
# held by flock itself (-o), so no process the command starts keeps it after the command ends.
kelvane_tree_locked() {
    local status=0
    flock -n -o -E 75 "$PWD" "$@" || status=$?
    if [ "$status" -eq 75 ]; then
        echo "Another ./test.sh or ./run.sh is building or testing in $PWD; waiting for it to finish"
        status=0
        flock -o "$PWD" "$@" || status=$?
    fi
    return "$status"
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
