# Helpers that the real-display tests share; sourced after `tag` (the prefix of their lines)
# and `log` (the path their files start with) are set. Processes the test starts go into
# `started` and are ended, newest first, when it exits; `extra_cleanup`, when a test defines
# it, runs after them.
started=()
cleanup() {
    local i
    for ((i = ${#started[@]} - 1; i >= 0; i--)); do kill "${started[i]}" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$XDG_RUNTIME_DIR"
    if declare -F extra_cleanup >/dev/null; then extra_cleanup; fi
}
trap cleanup EXIT

now_ms() { echo $(($(date +%s%N) / 1000000)); }
note() { echo "[$tag] $*"; }
fail() {
    echo "FAIL [$tag]: $*" >&2
    command -v import >/dev/null && import -window root "$log-failure.png" 2>/dev/null &&
        echo "screen at the failure: $log-failure.png" >&2
    exit 1
}
# Polls a command every 50 ms until it succeeds; false after `limit` milliseconds.
wait_for() {
    local limit=$1
    shift
    local end=$(($(now_ms) + limit))
    until "$@"; do
        (($(now_ms) < end)) || return 1
        sleep 0.05
    done
}
