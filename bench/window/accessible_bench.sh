#!/usr/bin/env bash
# The window's benchmark on a real X server (Xvfb) three times: without Qt's accessibility
# bridge; with it, on a session bus of its own with an accessibility bus started on it (what a
# desktop that keeps the bus up gives every program); and with a screen reader listening on
# that bus for focus, selection, state and text events as well (tests/display/reader.py, when
# Python's AT-SPI binding is installed). Prints each run's figures.
#
#     bench/window/accessible_bench.sh build/bench/window/window_bench [n]
set -euo pipefail

bench=${1:?the window_bench program}
shift
for tool in Xvfb dbus-run-session dbus-send; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 77; }
done
launcher=/usr/libexec/at-spi-bus-launcher
[ -x "$launcher" ] || { echo "$launcher is not installed (at-spi2-core)" >&2; exit 77; }

work=$(mktemp -d)
xvfb=
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")" QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

echo "== without the accessibility bridge"
env -u DBUS_SESSION_BUS_ADDRESS -u AT_SPI_BUS_ADDRESS -u QT_LINUX_ACCESSIBILITY_ALWAYS_ON \
    "$bench" "$@"

# Inside a session bus of its own: the accessibility bus is started on it and the program
# finds it there, as on a desktop; with a reader given, it listens there first.
with_bridge() {
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 dbus-run-session -- bash -c '
        set -euo pipefail
        launcher=$1 reader=$2
        shift 2
        pids=()
        trap "kill \${pids[*]} 2>/dev/null || true; wait" EXIT
        "$launcher" --launch-immediately >/dev/null 2>&1 &
        pids+=($!)
        for _ in $(seq 200); do
            dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
                org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null |
                grep -q "boolean true" && break
            sleep 0.05
        done
        if [ -n "$reader" ]; then
            coproc READER { exec /usr/bin/python3 "$reader" 0 listen 2>/dev/null; }
            pids+=($READER_PID)
            read -r ready <&"${READER[0]}"
            echo "a screen reader is $ready"
        fi
        "$@"
    ' _ "$launcher" "$1" "$bench" "${@:2}" 2> >(grep -v "Failed to set fd limit" >&2)
}
echo "== with the accessibility bridge (QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1, an accessibility bus)"
with_bridge "" "$@"

reader="$(cd "$(dirname "$0")/../.." && pwd)/tests/display/reader.py"
if /usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null; then
    echo "== with the accessibility bridge and a screen reader listening"
    with_bridge "$reader" "$@"
else
    echo "== (no run with a listening reader: Python's AT-SPI binding is not installed)"
fi
