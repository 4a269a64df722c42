#!/usr/bin/env bash
# The window's benchmark on a real X server (Xvfb) twice: without Qt's accessibility bridge, and
# with it, on a session bus of its own with an accessibility bus started on it (what a desktop
# with a screen reader gives every program). Prints both runs' figures.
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

echo "== with the accessibility bridge (QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1, an accessibility bus)"
# Inside a session bus of its own: the accessibility bus is started on it and the program
# finds it there, as on a desktop.
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 dbus-run-session -- bash -c '
    set -euo pipefail
    "$0" --launch-immediately >/dev/null 2>&1 &
    launcher=$!
    trap "kill $launcher 2>/dev/null || true" EXIT
    for _ in $(seq 200); do
        dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
            org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null |
            grep -q "boolean true" && break
        sleep 0.05
    done
    "$@"
' "$launcher" "$bench" "$@" 2> >(grep -v "Failed to set fd limit" >&2)
