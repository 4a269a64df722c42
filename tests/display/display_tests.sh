#!/usr/bin/env bash
# The real program on a real X server of its own (Xvfb), driven as a user drives it: the mouse
# and the keyboard through xdotool, the clipboard through xclip, with and without a window
# manager (openbox). What it sees is read back the same way: cells copied with Ctrl+C and read
# with xclip, window geometry from the X server. One case adds a screen reader: an
# accessibility bus of its own, and AT-SPI calls from reader.py.
#
# Usage: display_tests.sh CASE, with LORVIK (the program), MAKE_BLOCK (the block writer) and
# WORK (a scratch folder) in the environment. Exits 77 when a tool is missing (a skip).
set -euo pipefail

case_name=${1:?which case}
: "${LORVIK:?}" "${MAKE_BLOCK:?}" "${WORK:?}"
for tool in Xvfb xdotool xclip openbox xprop xwininfo taskset; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool is not installed (scripts/install-deps.sh --tests installs it)"
        exit 77
    fi
done
mkdir -p "$WORK"
log="$WORK/$case_name"
export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset QT_QPA_PLATFORM
export QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$WORK/config" XDG_RUNTIME_DIR="$WORK/runtime-$$"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

# ---- processes, notes, failures, waits -------------------------------------------------------
tag=$case_name
# shellcheck source=common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
running() { kill -0 "$1" 2>/dev/null; }
ended() { ! kill -0 "$1" 2>/dev/null; }

# ---- the display -------------------------------------------------------------------------------
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
# start_display [wm]: a display of its own on a free number, with openbox when asked.
start_display() {
    local number="$log.display"
    : >"$number"
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$number" \
        >"$log.xvfb.log" 2>&1 &
    started+=($!)
    wait_for 10000 test -s "$number" || fail "Xvfb did not start"
    export DISPLAY=":$(head -n1 "$number")"
    if [ "${1:-}" = wm ]; then
        openbox --sm-disable >"$log.openbox.log" 2>&1 &
        started+=($!)
        wait_for 10000 wm_running || fail "openbox did not start"
    fi
    note "display $DISPLAY${1:+ with openbox}"
}

# ---- the accessibility bus -----------------------------------------------------------------
# A session bus of this run's own with the accessibility bus on it, as a desktop with a screen
# reader has, and Qt's bridge to it switched on for the program started after.
a11y_bus_up() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
        org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q "boolean true"
}
start_accessibility_bus() {
    dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$log.bus" \
        >"$log.dbus.log" 2>&1 &
    started+=($!)
    wait_for 5000 test -s "$log.bus" || fail "the session bus did not start"
    DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$log.bus")
    export DBUS_SESSION_BUS_ADDRESS
    /usr/libexec/at-spi-bus-launcher --launch-immediately >"$log.atspi.log" 2>&1 &
    started+=($!)
    wait_for 10000 a11y_bus_up || fail "the accessibility bus did not start"
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
    note "accessibility bus on $DBUS_SESSION_BUS_ADDRESS"
}

# ---- the program ---------------------------------------------------------------------------
app=
main=
windows_of_app() { xdotool search --onlyvisible --pid "$app" 2>/dev/null || true; }
find_main() {
    main=$(windows_of_app | head -n1)
    [ -n "$main" ]
}
start_program() {
    "$LORVIK" >"$log.out" 2>&1 &
    app=$!
    started+=("$app")
    wait_for 15000 find_main || fail "the window did not appear"
    where
}
# geometry WINDOW PREFIX: sets PREFIX{X,Y,WIDTH,HEIGHT} to the window's area on the screen.
# (xdotool's own geometry is off for a window that a window manager has framed.)
geometry() {
    local info
    info=$(xwininfo -id "$1")
    eval "$2X=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")"
    eval "$2Y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")"
    eval "$2WIDTH=$(sed -n 's/.*Width: *//p' <<<"$info")"
    eval "$2HEIGHT=$(sed -n 's/.*Height: *//p' <<<"$info")"
}
# X Y WIDTH HEIGHT of the main window.
where() { geometry "$main" ""; }
# The program must end within `limit` ms with exit code 0.
ends_with_0() {
    wait_for "${2:-5000}" ended "$app" || fail "$1: the program did not end"
    local code=0
    wait "$app" || code=$?
    [ "$code" = 0 ] || fail "$1: exit code $code"
    note "$1: exit code 0"
}

press() { xdotool key --delay 40 "$@"; }
set_order() {
    click "${order_box[@]}"
    press ctrl+a
    xdotool type --delay 30 "$1"
    click "${order_button[@]}"
}

# ---- the clipboard -------------------------------------------------------------------------
# The clipboard is held by an xclip of ours until another client takes it, and xclip then ends:
# its end tells that the program has copied, and so that it has handled every input before.
holder=
offer_file() {
    xclip -quiet -selection clipboard -i "$1" >/dev/null 2>&1 &
    holder=$!
    started+=("$holder")
    wait_for 5000 xclip -o -selection clipboard -t TARGETS >/dev/null 2>&1 ||
        fail "the clipboard was not offered"
}
offer_text() {
    printf '%s' "$1" >"$log.clip"
    offer_file "$log.clip"
}
clipboard() { timeout 20 xclip -o -selection clipboard; }
# Waits until the program has taken the clipboard over from the holder.
copied() { wait_for "${1:-20000}" ended "$holder" || fail "the program did not copy"; }
# copy_cell cell_x 0: the text of that cell, copied by a click and Ctrl+C, into $text.
copy_cell() {
    offer_text "not copied"
    click $("$1" "${@:2}")
    press ctrl+c
    copied
    text=$(clipboard && echo .)
    text=${text%.}
}
# copy_grid cell_x 0: the whole grid of that cell, copied by Ctrl+A and Ctrl+C, into $text.
text=
copy_grid() {
    offer_text "not copied"
    click $("$1" "${@:2}")
    press ctrl+a ctrl+c
    copied
    text=$(clipboard && echo .) # the dot keeps the last line's end
    text=${text%.}
}
# The number of rows in $text, and of those that are not empty.
rows() { printf '%s' "$text" | wc -l; }
filled_rows() { printf '%s' "$text" | grep -c . || true; }

block_file() {
    local file="$WORK/block-$1.txt"
    if [ ! -s "$file" ]; then
        "$MAKE_BLOCK" "$1" 7 >"$file.$$" && mv "$file.$$" "$file"
    fi
    echo "$file"
}

# ---- the progress window -------------------------------------------------------------------
dialog=
find_dialog() {
    dialog=$(windows_of_app | grep -vx "$main" | head -n1 || true)
    [ -n "$dialog" ]
}
no_dialog() { ! find_dialog; }
dialog_click_cancel() {
    # Отмена sits at the bottom right of the progress window.
    geometry "$dialog" D
    point_at $((DX + DWIDTH - 30)) $((DY + DHEIGHT - 20))
    xdotool click 1
}

# Fills A and B with a system of order n from the real clipboard; sets the order first.
paste_system() {
    local n=$1 file
    file=$(block_file "$n")
    set_order "$n"
    offer_file "$file"
    local t0
    t0=$(now_ms)
    click $(cell_a 0 0)
    press ctrl+v
    # Behind the paste, a copy of one cell of X ends the holder. A long paste runs beside the
    # window, which refuses input until it ends, so the copy is asked again until it is taken.
    local tries=0
    until
        click $(cell_x 0)
        press ctrl+c
        wait_for 1000 ended "$holder"
    do
        ((++tries < 90)) || fail "the program did not copy"
    done
    note "paste of $n x $((n + 1)) values: $(($(now_ms) - t0)) ms"
}

# ---- the cases -----------------------------------------------------------------------------

# A screen reader on the accessibility bus (tests/display/reader.py, through AT-SPI) with a full
# system of order 4000 in the grids: it reads the current cell of A with its text and the
# headers of its row and column, and hears of the next one the keys make current; while a long
# solve runs, its edits of the order box change
# nothing; once the solve is cancelled, the same edits go through.
case_reader() {
    local python=/usr/bin/python3 reader n=4000 file out expected
    reader="$(dirname "$0")/reader.py"
    for tool in dbus-daemon dbus-send /usr/libexec/at-spi-bus-launcher "$python"; do
        command -v "$tool" >/dev/null 2>&1 ||
            { echo "skipped: $tool is not installed (scripts/install-deps.sh --tests)"; exit 77; }
    done
    "$python" -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
        { echo "skipped: no AT-SPI for Python (scripts/install-deps.sh --tests)"; exit 77; }
    start_display
    start_accessibility_bus
    start_program
    read_by_reader() { timeout 60 "$python" "$reader" "$app" "$@"; }
    paste_system "$n"
    file=$(block_file "$n")
    click $(cell_a 1 2)
    expected=$(sed -n 3p "$file" | cut -f2)
    out=$(read_by_reader cell A 2 1) || fail "the reader failed: $out"
    [ "$out" = "$expected"$'\n3\n2\n3 2\nfocused' ] ||
        fail "the reader read the cell as '$out', not '$expected' in row 3, column 2"
    out=$(read_by_reader focused A) || fail "the reader failed: $out"
    [ "$out" = "2 1 $expected" ] || fail "the reader found the focused cell as '$out'"
    # A reader hears of the cell that the keys make current, by its place and its text.
    local heard ready watch_out
    coproc WATCH { exec timeout 60 "$python" "$reader" "$app" watch A; }
    started+=("$WATCH_PID")
    # Bash forgets the reader's output once it has ended: a copy of it stays readable.
    exec {watch_out}<&"${WATCH[0]}"
    read -r -t 30 ready <&"$watch_out" && [ "$ready" = listening ] ||
        fail "the reader did not listen"
    press Down
    read -r -t 30 heard <&"$watch_out" || fail "the reader heard nothing"
    exec {watch_out}<&-
    expected=$(sed -n 4p "$file" | cut -f2)
    [ "$heard" = "3 1 $expected" ] || fail "the reader heard '$heard' of the cell in row 4, column 2"
    # One core for the solve, so that it lasts seconds.
    taskset -a -p -c 0 "$app" >/dev/null
    click "${solve_button[@]}"
    wait_for 10000 find_dialog || fail "no progress window"
    out=$(read_by_reader edit-order 3) || fail "the reader failed: $out"
    find_dialog || fail "the solve ended before the reader was done"
    [ "$out" = "$n"$'\n'"$n" ] || fail "mid-solve, the reader's edits made the order box '$out'"
    press Escape
    wait_for 10000 no_dialog || fail "the progress window stayed"
    taskset -a -p -c "0-$(($(nproc) - 1))" "$app" >/dev/null
    [ "$(read_by_reader order)" = "$n" ] || fail "the order box changed after the solve"
    out=$(read_by_reader edit-order 3) || fail "the reader failed: $out"
    [ "$out" = $'3\n123' ] || fail "after the solve, the reader's edits made the box '$out'"
    click "${exit_button[@]}"
    ends_with_0 "Выход"
}

# A block from the real clipboard fills A and spills its last column into B; the solve answers.
case_paste() {
    start_display
    start_program
    offer_text $'2\t1\t0\t4\n1\t3\t1\t10\n0\t1\t4\t14\n'
    click $(cell_a 0 0)
    press ctrl+v
    click "${solve_button[@]}"
    copy_grid cell_x 0
    [ "$text" = $'1\n2\n3\n' ] || fail "X reads '$text'"
    copy_grid cell_a 0 0
    [ "$text" = $'2\t1\t0\n1\t3\t1\n0\t1\t4\n' ] || fail "A reads '$text'"
    copy_grid cell_b 0
    [ "$text" = $'4\n10\n14\n' ] || fail "B reads '$text'"
    # As a Russian-locale spreadsheet copies numbers: digit groups split by a no-break space,
    # the typeset minus.
    local nbsp=$'\302\240' minus=$'\342\210\222'
    offer_text "1${nbsp}000	0	0	2${nbsp}000
0	${minus}2	0	${minus}4
0	0	1	3
"
    click $(cell_a 0 0)
    press ctrl+v
    click "${solve_button[@]}"
    copy_grid cell_x 0
    [ "$text" = $'2\n2\n3\n' ] || fail "X of the spreadsheet's system reads '$text'"
    copy_grid cell_a 0 0
    local solved=$text
    # A clipboard with only an HTML table, and one with only separators: each paste says that
    # it found nothing to paste, in a box that Enter closes, and leaves A as it was.
    printf '%s' '<table><tr><td>5</td><td>6</td></tr></table>' >"$log.html"
    xclip -quiet -selection clipboard -t text/html -i "$log.html" >/dev/null 2>&1 &
    holder=$!
    started+=("$holder")
    wait_for 5000 xclip -o -selection clipboard -t TARGETS >/dev/null 2>&1 ||
        fail "the HTML was not offered"
    local offered
    for offered in html separators; do
        [ "$offered" = html ] || offer_text $'\t\t\n\t\n'
        # Another cell than the one just clicked: a second click there would open its editor.
        click $(cell_a 1 1)
        press ctrl+v
        wait_for 10000 find_dialog || fail "a paste of $offered alone said nothing"
        press Return
        wait_for 10000 no_dialog || fail "Enter did not close the box after $offered"
        copy_grid cell_a 0 0
        [ "$text" = "$solved" ] || fail "a paste of $offered alone changed A: '$text'"
    done
    click "${exit_button[@]}"
    ends_with_0 "Выход"
}

# A long solve: a click on Отмена, Escape, Space and closing the progress window each cancel it
# at once and leave X as it was; meanwhile the main window takes nothing, "Выход" included.
case_cancel() {
    local n=4000
    start_display wm
    start_program
    paste_system "$n"
    # One core for the solve, so that it lasts seconds.
    taskset -a -p -c 0 "$app" >/dev/null
    local way t0 shown asked gone
    for way in click Escape space alt+F4; do
        t0=$(now_ms)
        click "${solve_button[@]}"
        wait_for 10000 find_dialog || fail "no progress window"
        shown=$(now_ms)
        # The window has the focus once it is active; keys go there.
        wait_for 5000 sh -c "[ \"\$(xdotool getwindowfocus)\" = $dialog ]" ||
            fail "the progress window did not take the focus"
        if [ "$way" = click ]; then
            # The main window is blocked: neither button nor a close does anything.
            click "${exit_button[@]}"
            click "${order_button[@]}"
            click "${background[@]}"
            running "$app" || fail "the program ended mid-solve"
            find_dialog || fail "the solve ended before it could be cancelled"
            asked=$(now_ms)
            dialog_click_cancel
        else
            asked=$(now_ms)
            press "$way"
        fi
        wait_for 10000 no_dialog || fail "$way: the progress window stayed"
        gone=$(now_ms)
        note "$way: window after $((shown - t0)) ms, gone $((gone - asked)) ms after the input"
        ((gone - asked < 2000)) || fail "$way: cancelling took $((gone - asked)) ms"
        copy_grid cell_x 0
        [ "$(rows)" = "$n" ] || fail "$way: X has $(rows) rows, not $n"
        [ "$(filled_rows)" = 0 ] || fail "$way: X was written"
    done
    # Left to run on every core, the same solve writes X: the checks above could see it.
    taskset -a -p -c "0-$(($(nproc) - 1))" "$app" >/dev/null
    click "${solve_button[@]}"
    wait_for 2000 find_dialog || true
    wait_for 60000 no_dialog || fail "the solve did not end"
    copy_grid cell_x 0
    [ "$(filled_rows)" = "$n" ] || fail "the full solve wrote $(filled_rows) of X's $n rows"
    click "${exit_button[@]}"
    ends_with_0 "Выход after the solves"
}

# The rows of A, X and B stay side by side whichever grid is scrolled, and however: the wheel,
# the scroll bar's arrow, the keyboard. A system whose rows tell their number: row r > 0 of A
# starts with r + 1 and has 1 on the diagonal, B[r] = 2 (r + 1); row 0 is 64 and 64. Its answer
# X[r] = r + 1 comes out exact (64 is a power of two).
top_rows() { # the texts of the top visible cells of A, X and B, as "a x b"
    local a x
    copy_cell cell_a 0 0
    a=${text%$'\n'}
    copy_cell cell_x 0
    x=${text%$'\n'}
    copy_cell cell_b 0
    echo "$a $x ${text%$'\n'}"
}
expect_top() { # first row, what scrolled it
    local got want="$(($1 + 1)) $(($1 + 1)) $((2 * ($1 + 1)))"
    ((${1} > 0)) || want="64 1 64"
    got=$(top_rows)
    [ "$got" = "$want" ] || fail "$2: the top rows of A, X, B read '$got', not '$want'"
    note "$2: A, X and B start at row $1"
}
case_scroll() {
    local n=20 r c block=""
    start_display
    start_program
    set_order "$n"
    for ((r = 0; r < n; r++)); do
        for ((c = 0; c < n; c++)); do
            if ((c == 0)); then block+="$((r == 0 ? 64 : r + 1))"; else block+=$'\t'$((c == r)); fi
        done
        block+=$'\t'$((r == 0 ? 64 : 2 * (r + 1)))$'\n'
    done
    offer_text "$block"
    click $(cell_a 0 0)
    press ctrl+v
    click "${solve_button[@]}"
    expect_top 0 "at the start"
    # Two steps of the wheel over A: three rows each.
    point_at $((X + 120)) $((Y + 170))
    xdotool click --repeat 2 --delay 50 5
    expect_top 6 "the wheel over A"
    point_at $((X + 388)) $((Y + 170))
    xdotool click --repeat 2 --delay 50 5
    expect_top 12 "the wheel over B"
    # Up from X's top cell: X follows its current cell, A and B follow X.
    click $(cell_x 0)
    press Up Up Up Up Up
    expect_top 7 "Up in X"
    # The down arrow of B's scroll bar: a row a click.
    click 410 270
    click 410 270
    expect_top 9 "B's scroll bar"
    click "${exit_button[@]}"
    ends_with_0 "Выход"
}

# A left drag on the background moves the window by the drag, with and without a window manager;
# a right drag or a drag on a label does not.
drag() { # button x y dx dy
    local button=$1
    point_at $((X + $2)) $((Y + $3))
    xdotool mousedown "$button"
    local i
    for i in 1 2 3 4 5 6; do
        point_at $((X + $2 + $4 * i / 6)) $((Y + $3 + $5 * i / 6))
        sleep 0.03
    done
    xdotool mouseup "$button"
    sleep 0.3
}
case_drag() {
    start_display "${1:-}"
    start_program
    local x0 y0
    where
    x0=$X y0=$Y
    drag 1 "${background[@]}" 90 60
    where
    [ "$X,$Y" = "$((x0 + 90)),$((y0 + 60))" ] || fail "left drag: from $x0,$y0 to $X,$Y"
    x0=$X y0=$Y
    drag 3 "${background[@]}" 50 50
    drag 1 30 57 50 50 # the label A
    where
    [ "$X,$Y" = "$x0,$y0" ] || fail "right drag or label drag moved the window to $X,$Y"
    click "${exit_button[@]}"
    ends_with_0 "Выход"
}
case_drag_wm() { case_drag wm; }

# With the keyboard alone: the order box and Enter, Alt+A and Alt+B with Enter walking the
# cells, Tab to "Cчитать" and Space; X read back through Alt+X and Ctrl+C, which also offers
# the cells as SYLK for spreadsheets; Tab to "Выход" and Space.
case_keyboard() {
    start_display wm
    start_program
    wait_for 5000 sh -c "[ \"\$(xdotool getwindowfocus)\" = $main ]" || fail "no focus"
    press ctrl+a
    xdotool type --delay 30 "2"
    press Return
    local v
    press alt+a
    for v in 4 1 2 3; do
        xdotool type --delay 30 "$v"
        press Return
    done
    press alt+b
    for v in 6 8; do
        xdotool type --delay 30 "$v"
        press Return
    done
    press Tab Tab space # from B: "Выход", then "Cчитать"
    offer_text "not copied"
    press alt+x ctrl+a ctrl+c
    copied
    text=$(clipboard && echo .)
    text=${text%.}
    [ "$text" = $'1\n2\n' ] || fail "X reads '$text'"
    local sylk
    sylk=$(timeout 20 xclip -o -selection clipboard -t 'application/x-openoffice-sylk;windows_formatname="Sylk"')
    grep -q '^ID;P' <<<"$sylk" && grep -q '^C;Y2;X1;K2'$'\r''$' <<<"$sylk" ||
        fail "no SYLK on the clipboard: '$sylk'"
    press Tab Tab space # from X: B, then "Выход"
    ends_with_0 "Выход by the keyboard" 10000
}

# The answer window from X: a real double-click on a cell opens it at that unknown, Ctrl+C there
# copies its row, Escape closes it, and Ctrl+Enter in X opens it again; the main window goes on.
answer_window=
find_answer_window() {
    answer_window=$(xdotool search --onlyvisible --pid "$app" --name "Ответ" 2>/dev/null |
        grep -vx "$main" | head -n1 || true)
    [ -n "$answer_window" ]
}
no_answer_window() { ! find_answer_window; }
# copy_answer_row: Ctrl+C in the answer window (its table has the focus), into $text.
copy_answer_row() {
    offer_text "not copied"
    press ctrl+c
    copied
    text=$(clipboard && echo .)
    text=${text%.}
}
# answer_by_keys 0: Ctrl+Enter in that cell of X opens the answer window, which takes the focus.
answer_by_keys() {
    click $(cell_x "$1")
    press ctrl+Return
    wait_for 5000 find_answer_window || fail "Ctrl+Enter in X opened no answer window"
    wait_for 5000 sh -c "[ \"\$(xdotool getwindowfocus)\" = $answer_window ]" ||
        fail "the answer window has no focus"
}
case_answer() {
    start_display wm
    start_program
    offer_text $'2\t1\t-1\t8\n-3\t-1\t2\t-11\n-2\t1\t2\t-3\n'
    click $(cell_a 0 0)
    press ctrl+v
    click "${solve_button[@]}"
    local x3 x1
    copy_cell cell_x 2
    x3=${text%$'\n'}
    copy_cell cell_x 0
    x1=${text%$'\n'}
    [ -n "$x3" ] && [ -n "$x1" ] || fail "X was not written"

    point_at $((X + $(cell_x 2 | cut -d' ' -f1))) $((Y + $(cell_x 2 | cut -d' ' -f2)))
    xdotool click --repeat 2 --delay 80 1
    wait_for 5000 find_answer_window || fail "a double-click on X opened no answer window"
    wait_for 5000 sh -c "[ \"\$(xdotool getwindowfocus)\" = $answer_window ]" ||
        fail "the answer window has no focus"
    copy_answer_row
    [ "$(sed -n 1p <<<"$text" | cut -f1)" = "Неизвестное" ] || fail "the copy reads '$text'"
    [ "$(sed -n 2p <<<"$text" | cut -f1-2)" = "x3	$x3" ] || fail "the copy reads '$text'"
    press Escape
    wait_for 5000 no_answer_window || fail "Escape left the answer window open"

    answer_by_keys 0
    copy_answer_row
    [ "$(sed -n 2p <<<"$text" | cut -f1-2)" = "x1	$x1" ] || fail "the copy reads '$text'"
    # Non-modal: the main window takes a click while the answer window is open.
    click "${exit_button[@]}"
    ends_with_0 "Выход with the answer window open" 3000
}

# The exact answer of a system above the order the window works out in its own thread: the
# real program starts its helper program, and the answer window shows X's exact fractions.
case_exact() {
    start_display wm
    start_program
    paste_system 101
    click "${solve_button[@]}"
    copy_cell cell_x 0
    local x1=${text%$'\n'}
    [ -n "$x1" ] && [ "$x1" != "not copied" ] || fail "X was not written"
    answer_by_keys 0
    copy_answer_row
    local head row
    head=$(sed -n 1p <<<"$text")
    row=$(sed -n 2p <<<"$text")
    [ "$(cut -f3 <<<"$head")" = "Точная дробь" ] || fail "no exact column: '$text'"
    [ "$(cut -f1-2 <<<"$row")" = "x1	$x1" ] || fail "the copy reads '$text'"
    grep -Eq '^-?[0-9]+/[0-9]+$' <<<"$(cut -f3 <<<"$row")" || fail "no exact fraction: '$row'"
    note "x1 = $(cut -f3 <<<"$row" | cut -c1-60)"
    press Escape
    click "${exit_button[@]}"
    ends_with_0 "Выход after the exact answer" 5000
}

# "Выход" ends the program with 0; so does closing it from the window manager.
case_exit() {
    start_display
    start_program
    click "${exit_button[@]}"
    ends_with_0 "Выход" 10000
}
case_close_wm() {
    start_display wm
    start_program
    click "${background[@]}"
    wait_for 5000 sh -c "[ \"\$(xdotool getwindowfocus)\" = $main ]" || fail "no focus"
    press alt+F4
    # A window manager that has just started may not hold its keys yet: a second press then.
    if ! wait_for 3000 ended "$app"; then
        note "Alt+F4 once more"
        press alt+F4
    fi
    ends_with_0 "closed by the window manager" 10000
}

"case_$case_name"
note "passed"
