# Sourced by the scripts: start_xvfb [SCREEN] starts an Xvfb on a free display
# number (screen 1280x1024x24 unless given), exports DISPLAY and stops the
# server when the script exits.
start_xvfb() {
    local numfile
    numfile=$(mktemp)
    # -noreset: the readiness probe below is its first client, and a reset when
    # it leaves can refuse the clients that come next.
    Xvfb -displayfd 3 -screen 0 "${1:-1280x1024x24}" -nolisten tcp -noreset 3>"$numfile" >/dev/null 2>&1 &
    XVFB_PIDS="${XVFB_PIDS:-} $!" # a script may start more than one
    trap 'kill $XVFB_PIDS 2>/dev/null; wait $XVFB_PIDS 2>/dev/null' EXIT
    for _ in $(seq 200); do
        [ -s "$numfile" ] && break
        sleep 0.05
    done
    [ -s "$numfile" ] || { echo "Xvfb did not start" >&2; return 1; }
    DISPLAY=":$(head -n 1 "$numfile")"
    export DISPLAY
    rm -f "$numfile"
    # The number has been seen to come a moment before connections are taken.
    for _ in $(seq 200); do
        xdpyinfo >/dev/null 2>&1 && return 0
        sleep 0.05
    done
    echo "Xvfb on $DISPLAY takes no connections" >&2
    return 1
}
