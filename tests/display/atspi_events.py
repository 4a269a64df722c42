#!/usr/bin/python3
"""The accessibility events a screen reader receives, as it receives them over AT-SPI.

listen LOG: records every event of the kinds a screen reader acts on, one JSON object a line
(type, detail1, and the source's role, name, description and application), after a first
line {"type": "ready"} once the listeners are registered; runs until killed.

expect LOG FROM --type T [--role R] [--name-prefix P] [--description D (its start)] [--detail1 N]
[--timeout S]: waits until an event past line FROM of LOG matches, and prints it with its
line number ("line"); exits 1 when none has come within the timeout, printing the events past
FROM.
"""
import argparse
import json
import sys
import time

KINDS = [
    "object:state-changed:showing",
    "object:state-changed:focused",
    "object:property-change:accessible-name",
    "object:property-change:accessible-description",
    "window:activate",
]


def listen(log):
    import gi

    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi

    out = open(log, "a", buffering=1, encoding="utf-8")

    def record(event):
        entry = {"type": event.type, "detail1": event.detail1}
        try:
            source = event.source
            app = source.get_application()
            entry.update(role=source.get_role_name(), name=source.get_name() or "",
                         description=source.get_description() or "",
                         app=app.get_name() if app else "")
        except Exception as error:  # the source may be gone already
            entry["error"] = str(error)
        out.write(json.dumps(entry, ensure_ascii=False) + "\n")

    listener = Atspi.EventListener.new(record)
    for kind in KINDS:
        listener.register(kind)
    out.write(json.dumps({"type": "ready"}) + "\n")
    Atspi.event_main()


def matches(entry, args):
    return (entry.get("type") == args.type
            and (args.role is None or entry.get("role") == args.role)
            and (args.detail1 is None or entry.get("detail1") == args.detail1)
            and (args.name_prefix is None or entry.get("name", "").startswith(args.name_prefix))
            and (args.description is None
                 or entry.get("description", "").startswith(args.description)))


def expect(args):
    end = time.monotonic() + args.timeout
    while True:
        with open(args.log, encoding="utf-8") as log:
            text = log.read()
        # The listener may be writing the last line: only whole lines count.
        lines = text[: text.rfind("\n") + 1].splitlines()[args.first:]
        for number, line in enumerate(lines, start=args.first + 1):
            entry = json.loads(line)
            if matches(entry, args):
                entry["line"] = number
                print(json.dumps(entry, ensure_ascii=False))
                return 0
        if time.monotonic() > end:
            print("no such event; the events since:", file=sys.stderr)
            for line in lines:
                print("  " + line, file=sys.stderr)
            return 1
        time.sleep(0.05)


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="command", required=True)
    sub.add_parser("listen").add_argument("log")
    want = sub.add_parser("expect")
    want.add_argument("log")
    want.add_argument("first", type=int)
    want.add_argument("--type", required=True)
    want.add_argument("--role")
    want.add_argument("--detail1", type=int)
    want.add_argument("--name-prefix")
    want.add_argument("--description")
    want.add_argument("--timeout", type=float, default=30)
    args = parser.parse_args()
    if args.command == "listen":
        listen(args.log)
        return 0
    return expect(args)


if __name__ == "__main__":
    sys.exit(main())
