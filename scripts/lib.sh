# Sourced by the scripts: clean-ups that add up, and waits under one deadline.

# at_exit COMMAND: COMMAND runs (through eval) when the script exits, before
# the ones added earlier. Every script and helper adds its own; none replaces
# another's. The script's exit status stays its own.
_at_exit_commands=()
_run_at_exit() {
    local status=$? i
    for ((i = ${#_at_exit_commands[@]} - 1; i >= 0; i--)); do
        eval "${_at_exit_commands[i]}" || true
    done
    return "$status"
}
at_exit() {
    _at_exit_commands+=("$1")
    trap _run_at_exit EXIT
}

# Seconds a wait may take. The deadline is reached only when something is
# wrong, so it is generous: a first run on a new system, or a machine busy
# with other work, is slow, not wrong.
PATIENCE=90

# wait_for PID COMMAND...: runs COMMAND until it succeeds. Fails once the
# deadline has passed, and at once when PID (unless empty) has ended.
wait_for() {
    local pid=$1 deadline=$((SECONDS + PATIENCE))
    shift
    until "$@"; do
        if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then return 1; fi
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}

# copy_project ROOT DEST: the project's files at ROOT into the directory DEST,
# without its history and what builds, packages and runs leave there.
copy_project() {
    tar -C "$1" --exclude=./.git --exclude='./build*' --exclude='*.deb' --exclude='*.zip' \
        --exclude=./orvanta-screenshot.png -cf - . | tar -C "$2" -xf -
}

# debian_archive SUITE: the archive URI that this machine's apt takes SUITE
# from (bookworm-security, say), from its deb822 sources or sources.list;
# empty when it has none.
debian_archive() {
    local uri
    uri=$(awk -v c="$1" '/^URIs:/ { u = $2 }
        /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == c) { print u; exit } }' \
        /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
    [ -n "$uri" ] || uri=$(awk -v c="$1" '$1 == "deb" {
        for (i = 2; i < NF; i++) if ($(i + 1) == c && $i ~ /:\/\//) { print $i; exit } }' \
        /etc/apt/sources.list 2>/dev/null || true)
    echo "$uri"
}

# Seconds to wait for apt's lock. A new machine's unattended upgrades can
# hold it for minutes after boot.
APT_PATIENCE=${APT_PATIENCE:-900}

# with_apt_lock COMMAND...: runs an apt-get COMMAND (sudo apt-get ..., say)
# and, while it fails because another apt or dpkg holds a lock, says so once
# and runs it again, for up to APT_PATIENCE seconds. apt itself waits for
# dpkg's lock only when asked, and never for the package lists'.
with_apt_lock() {
    local deadline=$((SECONDS + APT_PATIENCE)) err status said=0
    err=$(mktemp)
    while :; do
        status=0
        "$@" 2>"$err" || status=$?
        [ "$status" != 0 ] && [ "$SECONDS" -lt "$deadline" ] &&
            grep -qE '^E: .*/(lock|lock-frontend)\b' "$err" ||
            break
        if [ "$said" = 0 ]; then
            echo "apt is busy ($(grep -m 1 -E 'lock' "$err" | sed 's/^E: //')); waiting for it," \
                "for up to $APT_PATIENCE s" >&2
            said=1
        fi
        sleep 2
    done
    cat "$err" >&2
    rm -f "$err"
    [ "$said" = 0 ] || [ "$status" != 0 ] || echo "apt is free again; done" >&2
    return "$status"
}
