#!/usr/bin/python3
# A screen reader's side of the display tests: reads and edits the program's controls through
# AT-SPI, as a reader does, and prints what it found, one line per answer.
#
#   reader.py PID order                    the order box's text
#   reader.py PID edit-order TEXT          sets the box's text to TEXT (EditableText's
#                                          SetTextContents), then puts "12" before it
#                                          (InsertText); prints the text after each
#   reader.py PID cell NAME ROW COLUMN     the grid's cell: its text, the row's and the
#                                          column's header, their descriptions, whether it
#                                          is focused
#   reader.py PID focused NAME             the grid's focused cell: row, column and its text
#   reader.py PID watch NAME               prints "listening", then waits for the grid's
#                                          first cell to gain the focus and prints its row,
#                                          column and text, as a reader announces them
#   reader.py 0 listen                     listens, as a screen reader does, for the events
#                                          of focus, selection, state and children until it
#                                          is ended, and then prints how many came
#
# The walk to a control never enters a table: a grid of millions of cells is read through its
# table interface alone.
import signal
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402


def application(pid):
    desktop = Atspi.get_desktop(0)
    for _ in range(100):
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_process_id() == pid:
                return app
        time.sleep(0.1)
    sys.exit("no application with process %d on the accessibility bus" % pid)


def find(node, name, roles, depth=0):
    if node is None or depth > 12:
        return None
    if node.get_role() in roles and node.get_name() == name:
        return node
    if node.get_role() == Atspi.Role.TABLE:
        return None
    for i in range(node.get_child_count()):
        found = find(node.get_child_at_index(i), name, roles, depth + 1)
        if found is not None:
            return found
    return None


def order_box(app):
    box = find(app, "Порядок системы", {Atspi.Role.TEXT, Atspi.Role.ENTRY})
    if box is None:
        sys.exit("no order box")
    return box


def grid(app, name):
    table = find(app, name, {Atspi.Role.TABLE})
    if table is None:
        sys.exit("no grid named %s" % name)
    return table


def text_of(box):
    return box.get_text(0, box.get_character_count())


def listen():
    heard = [0]

    def on_event(event):
        heard[0] += 1

    listener = Atspi.EventListener.new(on_event)
    for kind in ("focus:", "object:state-changed", "object:selection-changed",
                 "object:children-changed", "object:property-change", "object:text-changed"):
        listener.register(kind)
    # The main loop is GLib's: the signal is taken there, not by Python's own handlers.
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, Atspi.event_quit)
    print("listening", flush=True)
    Atspi.event_main()
    print("heard %d events" % heard[0], flush=True)


def watch(pid, name):
    heard = []

    def on_event(event):
        if event.type.startswith("object:state-changed") and not event.detail1:
            return
        cell = event.source
        table = cell.get_parent() if cell is not None else None
        if (table is None or table.get_role() != Atspi.Role.TABLE or table.get_name() != name
                or table.get_process_id() != pid):
            return
        index = cell.get_index_in_parent()
        columns = table.get_n_columns()
        heard.append("%d %d %s" % (index // columns, index % columns, cell.get_name()))
        Atspi.event_quit()

    listener = Atspi.EventListener.new(on_event)
    listener.register("object:state-changed:focused")
    listener.register("focus:")
    print("listening", flush=True)
    Atspi.event_main()
    print(heard[0] if heard else "-", flush=True)


def main():
    pid, command, args = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
    if command == "listen":
        listen()
        return
    if command == "watch":
        watch(pid, args[0])
        return
    app = application(pid)
    if command == "order":
        print(text_of(order_box(app)))
    elif command == "edit-order":
        box = order_box(app)
        box.set_text_contents(args[0])
        print(text_of(box))
        box.insert_text(0, "12", 2)
        print(text_of(box))
    elif command == "cell":
        table = grid(app, args[0])
        cell = table.get_accessible_at(int(args[1]), int(args[2]))
        row, column = int(args[1]), int(args[2])
        print(cell.get_name())
        for header in (table.get_row_header(row), table.get_column_header(column)):
            print(header.get_name() if header is not None else "-")
        print(table.get_row_description(row), table.get_column_description(column))
        print("focused" if cell.get_state_set().contains(Atspi.StateType.FOCUSED) else "-")
    elif command == "focused":
        table = grid(app, args[0])
        rows, columns = table.get_n_rows(), table.get_n_columns()
        for row, column in [(r, c) for r in range(min(rows, 8)) for c in range(min(columns, 8))]:
            cell = table.get_accessible_at(row, column)
            if cell.get_state_set().contains(Atspi.StateType.FOCUSED):
                print(row, column, cell.get_name())
                return
        print("-")
    else:
        sys.exit("unknown command " + command)


main()
