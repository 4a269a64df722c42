#!/usr/bin/env bash
# What a screen reader receives from the real program: the program on an X server of its own
# (Xvfb) with Qt's AT-SPI bridge on, a private session bus with the accessibility bus, and a
# listener that records the events as a screen reader gets them. The keyboard and the mouse go
# through xdotool, the clipboard through xclip.
#
#   events: after a solve the outcome comes as a notification that shows (the pink warning
#           first, or the check), with the focus left on "Cчитать"; moving through X, each
#           cell of a doubtful answer says so; opening a refusal's details brings them as a
#           notification.
#   orca:   the same with Orca 43 itself listening, its speech read from its debug log: it
#           speaks the warning after the pink solve, and the details when they are opened.
#   long:   a solve long enough for its progress window, with a window manager: the outcome
#           is told only after the focus is back on "Cчитать", so that what a reader says of
#           the main window's return does not cut it short.
#
# Usage: screen_reader_tests.sh CASE, with LORVIK (the program), MAKE_BLOCK (the block writer)
# and WORK (a scratch folder) in the environment. Exits 77 when a tool is missing (a skip).
set -euo pipefail

case_name=${1:?which case}
: "${LORVIK:?}" "${MAKE_BLOCK:?}" "${WORK:?}"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
events_tool=("/usr/bin/python3" "$here/atspi_events.py")
bus_launcher=/usr/libexec/at-spi-bus-launcher
skip() {
    echo "skipped: $1 (scripts/install-deps.sh --tests installs it)"
    exit 77
}
for tool in Xvfb xdotool xclip dbus-run-session dbus-send; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"
done
[ -x "$bus_launcher" ] || skip "at-spi2-core is not installed"
/usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
    skip "python3-gi with gir1.2-atspi-2.0 is not installed"
case $case_name in
orca) command -v orca >/dev/null 2>&1 || skip "orca is not installed" ;;
long) for tool in openbox taskset xprop; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"
done ;;
esac

# Everything runs on a session bus of its own, ended with the run.
if [ -z "${LORVIK_PRIVATE_BUS:-}" ]; then
    export LORVIK_PRIVATE_BUS=1
    exec dbus-run-session -- bash "${BASH_SOURCE[0]}" "$@"
fi

mkdir -p "$WORK"
log="$WORK/reader-$case_name"
export LANG=C.UTF-8 LC_ALL=C.UTF-8
export XDG_CONFIG_HOME="$WORK/config" XDG_RUNTIME_DIR="$WORK/runtime-$$"
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

tag=$case_name
# shellcheck source=common.sh
source "$here/common.sh"

# ---- the accessibility bus, the display, the listener ---------------------------------------
a11y_bus_up() {
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
        >/dev/null 2>&1
}
"$bus_launcher" --launch-immediately >"$log.bus.log" 2>&1 &
started+=($!)
wait_for 10000 a11y_bus_up || fail "the accessibility bus did not start"

number="$log.display"
: >"$number"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$number" >"$log.xvfb.log" 2>&1 &
started+=($!)
wait_for 10000 test -s "$number" || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$number")"
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
if [ "$case_name" = long ]; then
    openbox --sm-disable >"$log.openbox.log" 2>&1 &
    started+=($!)
    wait_for 10000 wm_running || fail "openbox did not start"
fi

events="$log.events"
: >"$events"
"${events_tool[@]}" listen "$events" >"$log.listener.log" 2>&1 &
started+=($!)
wait_for 10000 grep -q '"ready"' "$events" || fail "the listener did not start"

speech="$log.orca.debug"
if [ "$case_name" = orca ]; then
    rm -f "$speech"
    mkdir -p "$WORK/orca-prefs"
    # Its speech goes to the log alone: a speech server started here could not be heard,
    # would outlive the run, and can keep Orca waiting on it.
    export SPEECHD_CMD=/bin/false
    /usr/bin/python3 "$here/orca_speech.py" "$speech" -u "$WORK/orca-prefs" >"$log.orca.log" 2>&1 &
    started+=($!)
    wait_for 30000 grep -q "SPEECH OUTPUT" "$speech" 2>/dev/null || fail "Orca did not start"
    note "Orca is speaking"
fi

# ---- the program -----------------------------------------------------------------------------
"$LORVIK" >"$log.out" 2>&1 &
app=$!
started+=("$app")
main=
find_main() {
    main=$(xdotool search --onlyvisible --pid "$app" 2>/dev/null | head -n1 || true)
    [ -n "$main" ]
}
wait_for 15000 find_main || fail "the window did not appear"
eval "$(xdotool getwindowgeometry --shell "$main" | grep -E '^[XY]=')"
press() { xdotool key --delay 60 "$@"; }
cell_a00=(20 84)
cell_x0=(301 85)

# Sets the order and pastes the rows of A with B as their last column from the clipboard
# (from a file, for a large system).
enter_system() {
    local n=$1 rows=$2 file="$log.clip"
    # Each step waits a moment: on a loaded machine a key can overtake the focus it needs.
    click "${order_box[@]}"
    sleep 0.3
    press ctrl+a
    xdotool type --delay 30 "$n"
    sleep 0.3
    click "${order_button[@]}"
    sleep 0.3
    if [ -f "$rows" ]; then file=$rows; else printf '%b' "$rows" >"$file"; fi
    xclip -quiet -selection clipboard -i "$file" >/dev/null 2>&1 &
    holder=$!
    started+=("$holder")
    wait_for 5000 xclip -o -selection clipboard -t TARGETS >/dev/null 2>&1 ||
        fail "the clipboard was not offered"
    click "${cell_a00[@]}"
    sleep 0.3
    press ctrl+v
}
mark() { wc -l <"$events"; }
# expect WHAT ARGS...: the event past the mark, or the failure with what came instead.
expect() {
    local what=$1
    shift
    "${events_tool[@]}" expect "$events" "$since" "$@" >"$log.match" || fail "$what"
    note "$what: $(cat "$log.match")"
}
spoken() { grep -F "SPEECH OUTPUT" "$speech" | grep -qF "$1"; }
expect_spoken() {
    [ "$case_name" = orca ] || return 0
    wait_for 30000 spoken "$2" || {
        grep -F "SPEECH OUTPUT" "$speech" | tail -n 20 >&2
        fail "Orca did not speak $1"
    }
    note "Orca spoke $1: $(grep -F "SPEECH OUTPUT" "$speech" | grep -F "$2" | tail -n1)"
}

line_of_match() { sed -n 's/.*"line": \([0-9]*\)}$/\1/p' "$log.match"; }

if [ "$case_name" = long ]; then
    n=3000
    "$MAKE_BLOCK" "$n" 7 >"$log.block"
    enter_system "$n" "$log.block"
    # A long paste runs beside the window, which takes no input until it ends: a copy of a
    # cell of X, asked until it is taken, ends the clipboard's holder once the paste is over.
    tries=0
    until
        click "${cell_x0[@]}"
        press ctrl+c
        wait_for 1000 sh -c "! kill -0 $holder 2>/dev/null"
    do
        ((++tries < 90)) || fail "the paste did not end"
    done
    # One core for the solve, so that it lasts long enough for its progress window.
    taskset -a -p -c 0 "$app" >/dev/null
    since=$(mark)
    click "${solve_button[@]}"
    expect "the progress window" --type window:activate --role dialog --timeout 60
    since=$(line_of_match)
    expect "the focus back on the solve button" --type object:state-changed:focused \
        --detail1 1 --role "push button" --name-prefix "Считать" --timeout 60
    since=$(line_of_match)
    expect "the check as a notification after it" --type object:state-changed:showing \
        --detail1 1 --role notification --name-prefix "Проверка: наибольшая"
    note "passed"
    exit 0
fi

warning_start="Внимание: матрица почти вырождена (число обусловленности ≈ "
warning_end="X может быть сколь угодно неверным."
doubtful_cell="Под сомнением: X может быть сколь угодно неверным."

# A singular magic square: X is written, tinted pink, and not to be trusted.
enter_system 4 '16\t2\t3\t13\t1\n5\t11\t10\t8\t2\n9\t7\t6\t12\t3\n4\t14\t15\t1\t1\n'
sleep 0.5
since=$(mark)
click "${solve_button[@]}"
expect "the focus on the solve button" --type object:state-changed:focused --detail1 1 \
    --role "push button" --name-prefix "Считать"
expect "the pink warning as a notification" --type object:state-changed:showing --detail1 1 \
    --role notification --name-prefix "$warning_start"
grep -qF "$warning_end" "$log.match" || fail "the notification lacks '$warning_end'"
grep -qF 'Проверка: наибольшая' "$log.match" || fail "the notification lacks the check"
expect_spoken "the warning" "$warning_start"

# Through X with the keyboard: every cell of the doubtful answer says so.
since=$(mark)
press alt+x Down
expect "a cell of X telling its doubt" --type object:state-changed:focused --detail1 1 \
    --role "table cell" --description "$doubtful_cell"
expect_spoken "the cell's doubt" "$doubtful_cell"

# A refusal: its box speaks; its details, once opened, come as a notification.
details_start="Строки 1 и 2: в каждом столбце разность"
enter_system 2 '1\t2\t1\n2\t3\t1\n'
sleep 0.5
since=$(mark)
click "${solve_button[@]}"
expect "the refusal's box" --type window:activate --role alert
expect_spoken "the refusal" "Линейная зависимость, поэтому решать не хочу."
since=$(mark)
press Tab space
expect "the details as a notification" --type object:state-changed:showing --detail1 1 \
    --role notification --name-prefix "$details_start"
expect_spoken "the details" "$details_start"
press Escape

# A trusted answer: its check is told.
enter_system 2 '2\t0\t4\n0\t4\t8\n'
sleep 0.5
since=$(mark)
click "${solve_button[@]}"
expect "the check as a notification" --type object:state-changed:showing --detail1 1 \
    --role notification --name-prefix "Проверка: наибольшая |A·X − B| = 0"
expect_spoken "the check" "Проверка: наибольшая"
note "passed"
