#!/usr/bin/env bash
# A and X copied from the real program into a running LibreOffice Calc, one in ru_RU and one in
# en_US, on an X server of our own: each Ctrl+V in Calc must paste the cells at once, with no
# dialog, and the cells read back through Calc's UNO pipe must be numbers, the same in both
# locales: a fraction as its quotient, X with the digits its cells show. The program runs with
# a decimal comma, so the English Calc also shows that nothing of the window's locale goes over.
#
# Usage: calc_paste.sh, with LORVIK (the program) and WORK (a scratch folder) in the
# environment. Exits 77 when LibreOffice or a tool is missing (a skip).
set -Eeuo pipefail
trap 'echo "FAIL [calc]: line $LINENO: \"$BASH_COMMAND\" ended with $?" >&2' ERR

: "${LORVIK:?}" "${WORK:?}"
python=/usr/bin/python3
skip() {
    echo "skipped: $* (scripts/install-deps.sh --tests installs it)"
    exit 77
}
for tool in Xvfb xdotool xclip openbox xwininfo soffice localedef; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"
done
"$python" -c 'import uno' 2>/dev/null || skip "LibreOffice's Python bridge (python3-uno) is missing"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# LibreOffice's Python bridge rarely dies of a signal; each of these steps may simply run again.
cells_py() {
    local out code=0 try
    for try in 1 2; do
        code=0
        out=$(timeout 60 "$python" "$here/calc_cells.py" "$@") || code=$?
        ((code > 128 && code != 124)) || break
        echo "[calc] calc_cells.py $2 ended with $code; once more" >&2
    done
    [ -z "$out" ] || printf '%s\n' "$out"
    return "$code"
}

mkdir -p "$WORK"
log="$WORK/calc"
rm -rf "$log".*
unset QT_QPA_PLATFORM
export QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$WORK/config" XDG_RUNTIME_DIR="$WORK/runtime-$$"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

tag=calc
extra_cleanup() { rm -rf "$WORK"/calc-profile-*; }
# shellcheck source=common.sh
source "$here/common.sh"

# ---- the locales, built into the scratch folder (no system set-up needed) ----------------------
export LOCPATH="$WORK/locale"
for loc in ru_RU en_US; do
    if [ ! -d "$LOCPATH/$loc.UTF-8" ]; then
        mkdir -p "$LOCPATH"
        localedef -c -i "$loc" -f UTF-8 "$LOCPATH/$loc.UTF-8.$$" >/dev/null 2>&1 ||
            skip "the locale $loc.UTF-8 cannot be built (Debian's locales package)"
        mv "$LOCPATH/$loc.UTF-8.$$" "$LOCPATH/$loc.UTF-8"
    fi
done

# ---- the display -------------------------------------------------------------------------------
: >"$log.display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$log.display" \
    >"$log.xvfb.log" 2>&1 &
started+=($!)
wait_for 10000 test -s "$log.display" || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$log.display")"
openbox --sm-disable >"$log.openbox.log" 2>&1 &
started+=($!)
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_for 10000 wm_running || fail "openbox did not start"
note "display $DISPLAY"

# ---- two Calcs, each with a fresh profile (LibreOffice as root needs its own) --------------------
start_calc() { # locale tag
    local profile="$WORK/calc-profile-$2"
    mkdir -p "$profile/user"
    # No tip of the day, no first-start wizard: nothing but the sheet on the screen.
    cat >"$profile/user/registrymodifications.xcu" <<'XCU'
<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="ShowTipOfTheDay" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="FirstRun" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Setup/Office"><prop oor:name="ooSetupInstCompleted" oor:op="fuse"><value>true</value></prop></item>
</oor:items>
XCU
    LANG=$1 LC_ALL=$1 LANGUAGE= HOME="$profile" soffice -env:UserInstallation="file://$profile" \
        --calc --norestore --nologo --nolockcheck \
        "--accept=pipe,name=lorvik-calc-$2-$$;urp;StarOffice.ComponentContext" \
        >"$log.soffice-$2.log" 2>&1 &
    started+=($!)
}
start_calc ru_RU.UTF-8 ru
start_calc en_US.UTF-8 en

# ---- the program, in a Russian locale: X is written with a decimal comma ---------------------
LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8 "$LORVIK" >"$log.out" 2>&1 &
app=$!
started+=("$app")
main=
find_main() {
    main=$(xdotool search --onlyvisible --pid "$app" 2>/dev/null | head -n1 || true)
    [ -n "$main" ]
}
wait_for 15000 find_main || fail "the window did not appear"
info=$(xwininfo -id "$main")
X=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
Y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
press() { xdotool key --delay 40 "$@"; }
# The sheets cover the program's window: it is raised and given the focus before each use.
to_program() {
    xdotool windowactivate --sync "$main" >/dev/null 2>&1 || true
    wait_for 5000 sh -c "[ \"\$(xdotool getwindowfocus)\" = $main ]" ||
        fail "the program's window did not take the focus"
}

# The clipboard is held by an xclip of ours until the program takes it over, and xclip then ends.
holder=
offer_text() {
    printf '%s' "$1" >"$log.clip"
    xclip -quiet -selection clipboard -i "$log.clip" >/dev/null 2>&1 &
    holder=$!
    started+=("$holder")
    wait_for 5000 xclip -o -selection clipboard -t TARGETS >/dev/null 2>&1 ||
        fail "the clipboard was not offered"
}
copied() { wait_for 20000 sh -c "! kill -0 $holder 2>/dev/null" || fail "the program did not copy"; }

# copy_grid cell_a 0 0: the whole grid of that cell onto the clipboard; its text into $text.
text=
copied_at=0
copy_grid() {
    to_program
    offer_text "not copied"
    click $("$1" "${@:2}")
    press ctrl+a ctrl+c
    copied
    copied_at=$(now_ms)
    text=$(timeout 20 xclip -o -selection clipboard && echo .)
    text=${text%.}
}

# ---- pasting into Calc ---------------------------------------------------------------------
declare -A calc_window
ready_calc() { # tag mark: waits for the sheet, names its window, checks its decimal mark
    local mark
    mark=$(cells_py "lorvik-calc-$1-$$" ready "lorvik-calc-$1" 2>"$log.ready-$1.err") ||
        fail "Calc $1 did not start (exit code $?): $(cat "$log.ready-$1.err")"
    [ "$mark" = "$2" ] || fail "Calc $1 writes numbers with '$mark', not '$2': its locale is not set"
    find_calc() {
        calc_window[$1]=$(xdotool search --onlyvisible --name "^lorvik-calc-$1\$" 2>/dev/null |
            head -n1 || true)
        [ -n "${calc_window[$1]}" ]
    }
    wait_for 10000 find_calc "$1" || fail "no window of Calc $1"
}
# Any window on the screen but the program's and the two sheets: a dialog of Calc's.
dialogs() {
    local w name
    for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do
        name=$(xdotool getwindowname "$w" 2>/dev/null || true)
        case "$name" in lorvik-calc-ru | lorvik-calc-en) continue ;; esac
        xdotool search --onlyvisible --pid "$app" 2>/dev/null | grep -qx "$w" && continue
        echo "'$name'"
    done
}
# paste_into tag rows cols expected: Ctrl+V in that Calc at A1; the cells must arrive with no
# dialog and read as expected.
paste_into() {
    local tag=$1 rows=$2 cols=$3 expected=$4 got="" t0 seen
    cells_py "lorvik-calc-$tag-$$" clear
    xdotool windowactivate --sync "${calc_window[$tag]}" >/dev/null 2>&1 || true
    wait_for 5000 sh -c "[ \"\$(xdotool getwindowfocus)\" = ${calc_window[$tag]} ]" ||
        fail "Calc $tag did not take the focus"
    # Calc's X11 clipboard keeps the list of flavours it last asked for while the clock's
    # second changes less than twice, and it asked while our xclip held the clipboard (text
    # only): the paste waits that out, as a user's paste a few seconds after the copy would.
    wait_for 4000 sh -c "[ \$((\$(date +%s%N) / 1000000 - $copied_at)) -ge 3200 ]"
    t0=$(now_ms)
    press ctrl+v
    while :; do
        seen=$(dialogs)
        [ -z "$seen" ] || fail "Calc $tag opened a dialog on the paste: $seen"
        got=$(cells_py "lorvik-calc-$tag-$$" cells "$rows" "$cols")
        grep -q '[VTF]:' <<<"$got" && break
        (($(now_ms) - t0 < 8000)) || fail "nothing was pasted into Calc $tag"
        sleep 0.2
    done
    sleep 0.5 # a dialog that came with the cells would show by now
    seen=$(dialogs)
    [ -z "$seen" ] || fail "Calc $tag opened a dialog on the paste: $seen"
    got=$(cells_py "lorvik-calc-$tag-$$" cells "$rows" "$cols")
    [ "$got" = "$expected" ] || fail "Calc $tag holds
$got
not
$expected"
    note "Calc $tag: pasted in $(($(now_ms) - t0)) ms, no dialog, the cells read as numbers"
}

ready_calc ru ","
ready_calc en "."

# A system of order 3 with a fraction, a decimal comma and an empty cell (a zero), pasted as a
# spreadsheet gives it: its last column fills B.
to_program
click "${order_box[@]}"
press ctrl+a
xdotool type --delay 30 "3"
click "${order_button[@]}"
offer_text $'2,5\t1/7\t0\t1\n1\t-3\t1\t2\n\t1\t4\t3\n'
click $(cell_a 0 0)
press ctrl+v
click "${solve_button[@]}"


# A, as typed: the fraction as the correctly rounded quotient, the empty cell empty.
copy_grid cell_a 0 0
[ "$text" = $'2,5\t1/7\t0\n1\t-3\t1\n\t1\t4\n' ] || fail "A reads '$text'"
expected_a=$'V:2.5\tV:0.14285714285714285\tV:0.0\nV:1.0\tV:-3.0\tV:1.0\nE\tV:1.0\tV:4.0'
paste_into ru 3 3 "$expected_a"
paste_into en 3 3 "$expected_a"

# X, with the digits its cells show: each value is the double those decimal digits read as.
copy_grid cell_x 0
grep -q ',' <<<"$text" || fail "X reads '$text', with no decimal comma to carry over"
expected_x=$("$python" -c '
import sys
for line in sys.stdin.read().splitlines():
    print("V:" + repr(float(line.replace(",", ".").replace("E", "e"))))' < <(printf '%s' "$text"))
[ "$(wc -l <<<"$expected_x")" = 3 ] || fail "X reads '$text'"
note "X as the program shows it: $(tr '\n' ' ' <<<"$text")"
paste_into ru 3 1 "$expected_x"
paste_into en 3 1 "$expected_x"

cells_py "lorvik-calc-ru-$$" quit && cells_py "lorvik-calc-en-$$" quit || true
note "passed"
