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

# Window-relative positions of the main window's controls (the layout is fixed at 96 dpi), for
# X and Y, the window's upper-left corner on the screen, which the test sets.
cell_a() { echo $((8 + 24 * $1 + 12)) $((72 + 24 * $2 + 12)); }
cell_x() { echo $((289 + 12)) $((73 + 24 * $1 + 12)); }
cell_b() { echo $((376 + 12)) $((72 + 24 * $1 + 12)); }
order_box=(68 18)
order_button=(159 20)
solve_button=(262 20)
exit_button=(365 20)
background=(200 50)

# Moves the pointer to a screen position and waits until it is there. (xdotool's own wait
# lasts its full timeout when the pointer is there already.)
point_at() {
    local x y rest
    read -r x y rest < <(xdotool getmouselocation | tr ':' ' ' | awk '{ print $2, $4 }')
    [ "$x,$y" = "$1,$2" ] || xdotool mousemove --sync "$1" "$2"
}
# click X Y [BUTTON]: a click at a window-relative position.
click() {
    point_at $((X + $1)) $((Y + $2))
    xdotool click "${3:-1}"
}
