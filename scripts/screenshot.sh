#!/usr/bin/env bash
# Takes docs/screenshot.png: the real window under Xvfb, with a system typed in and solved.
# Usage: scripts/screenshot.sh [path-to-lorvik]   (builds build/app/lorvik when not given)
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--inside" ]; then
    lorvik=$2
    "$lorvik" &
    pid=$!
    trap 'kill "$pid" 2>/dev/null || true' EXIT
    win=$(xdotool search --sync --onlyvisible --name 'Лорвик' | head -n1)
    eval "$(xdotool getwindowgeometry --shell "$win")" # X Y WIDTH HEIGHT
    click() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; }
    # Types text into the cell at (col, row) of the grid whose top-left is (gx, gy).
    cell() {
        click $(($1 + 24 * $3 + 12)) $(($2 + 24 * $4 + 12))
        xdotool type --delay 20 -- "$5"
        xdotool key Return
    }
    click 40 12 # the window takes the keyboard
    a=("4" "-2" "1" "3" "6" "-4" "2" "1" "8")
    b=("12" "-25" "32")
    for r in 0 1 2; do
        for c in 0 1 2; do cell 8 72 "$c" "$r" "${a[$((r * 3 + c))]}"; done
        cell 376 72 0 "$r" "${b[$r]}"
    done
    click $((214 + 48)) $((8 + 12)) # Cчитать
    sleep 0.5
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage docs/screenshot.png
    click $((317 + 48)) $((8 + 12)) # Выход
    wait "$pid"
    trap - EXIT
    exit 0
fi

lorvik=${1:-}
if [ -z "$lorvik" ]; then
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release > /dev/null
    cmake --build build -j"$(nproc)" --target lorvik > /dev/null
    lorvik=build/app/lorvik
fi
mkdir -p docs
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 640x400x24" "$0" --inside "$(realpath "$lorvik")"
echo "docs/screenshot.png"
