"""Reads and prepares the sheet of a running LibreOffice Calc through its UNO pipe.

Usage: calc_cells.py PIPE ready TITLE   the first sheet empty with A1 current, the window named
                                        TITLE; prints the decimal mark Calc writes numbers with
       calc_cells.py PIPE clear         the first sheet empty again, A1 current
       calc_cells.py PIPE cells ROWS COLS
                                        the top-left cells, a row a line, tab-separated: "V:" and
                                        the number (Python's repr, every digit of the double),
                                        "T:" and the text, or "E" for an empty cell
       calc_cells.py PIPE quit          ends that Calc
"""
import os
import sys
import time

import uno
from com.sun.star.connection import NoConnectException
from com.sun.star.table.CellContentType import EMPTY, TEXT, VALUE

pipe, command, args = sys.argv[1], sys.argv[2], sys.argv[3:]
local = uno.getComponentContext()
resolver = local.ServiceManager.createInstanceWithContext(
    "com.sun.star.bridge.UnoUrlResolver", local)
deadline = time.time() + 40
while True:
    try:
        context = resolver.resolve(
            "uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
        break
    except NoConnectException:
        if time.time() > deadline:
            sys.exit("Calc did not open its pipe " + pipe)
        time.sleep(0.2)
desktop = context.ServiceManager.createInstanceWithContext(
    "com.sun.star.frame.Desktop", context)
if command == "quit":
    # Without its changes, so that no question about saving them holds Calc open.
    components = desktop.Components.createEnumeration()
    while components.hasMoreElements():
        component = components.nextElement()
        if hasattr(component, "setModified"):
            component.setModified(False)
    desktop.terminate()
    os._exit(0)


def spreadsheet():
    document = desktop.getCurrentComponent()
    if document is not None and document.supportsService(
            "com.sun.star.sheet.SpreadsheetDocument"):
        return document
    return None


while spreadsheet() is None:
    if time.time() > deadline:
        sys.exit("Calc opened no spreadsheet")
    time.sleep(0.2)
document = spreadsheet()
sheet = document.Sheets.getByIndex(0)


def clear():
    sheet.getCellRangeByName("A1:Z200").clearContents(1023)
    document.CurrentController.select(sheet.getCellRangeByName("A1"))


if command == "ready":
    document.CurrentController.Frame.Title = args[0]
    probe = sheet.getCellByPosition(0, 0)
    probe.Value = 0.5
    shown = probe.String
    clear()
    print(shown[1] if len(shown) == 3 else "?" + shown)
elif command == "clear":
    clear()
elif command == "cells":
    for r in range(int(args[0])):
        row = []
        for c in range(int(args[1])):
            cell = sheet.getCellByPosition(c, r)
            if cell.Type == VALUE:
                row.append("V:" + repr(cell.Value))
            elif cell.Type == TEXT:
                row.append("T:" + cell.String)
            elif cell.Type == EMPTY:
                row.append("E")
            else:
                row.append("F:" + cell.Formula)
        print("\t".join(row))
else:
    sys.exit("unknown command " + command)
# Python's own teardown of the UNO bridge now and then ends in a segmentation fault: the work is
# done, so the process ends without it.
sys.stdout.flush()
os._exit(0)
