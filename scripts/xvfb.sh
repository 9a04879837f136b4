# Sourced by the scripts: start_xvfb [SCREEN] starts an Xvfb on a display
# number that Xvfb picks itself (screen 1280x1024x24 unless given), exports
# DISPLAY, sets XVFB_PID and stops the server when the script exits;
# window_of PID prints the window that program PID shows there;
# shows_a_pattern WINDOW FILE saves its picture.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

start_xvfb() {
    local numfile pid
    numfile=$(mktemp)
    # -noreset: the readiness probe below is its first client, and a reset when
    # it leaves can refuse the clients that come next.
    Xvfb -displayfd 3 -screen 0 "${1:-1280x1024x24}" -nolisten tcp -noreset 3>"$numfile" >/dev/null 2>&1 &
    pid=$!
    XVFB_PID=$pid
    at_exit "kill $pid 2>/dev/null; wait $pid 2>/dev/null"
    if ! wait_for "$pid" test -s "$numfile"; then
        rm -f "$numfile"
        echo "Xvfb did not start" >&2
        return 1
    fi
    DISPLAY=":$(head -n 1 "$numfile")"
    export DISPLAY
    rm -f "$numfile"
    # Xvfb writes the number before it takes connections: ready means a
    # client got in.
    wait_for "$pid" xdpyinfo >/dev/null 2>&1 || {
        echo "Xvfb on $DISPLAY takes no connections" >&2
        return 1
    }
}

# window_of PID: the window that the program PID shows on DISPLAY; fails
# while it shows none.
window_of() {
    local window
    window=$(xdotool search --pid "$1" 2>/dev/null | tail -n 1) && [ -n "$window" ] &&
        echo "$window"
}

# shows_a_pattern WINDOW FILE: saves the picture of WINDOW in FILE; fails
# while it is one flat colour, as a window is before its first frame (the
# pattern never is).
shows_a_pattern() {
    import -window "$1" "$2" 2>/dev/null &&
        [ "$(convert "$2" -format %k info: 2>/dev/null || echo 0)" -gt 1 ]
}
