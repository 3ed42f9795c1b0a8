#!/usr/bin/python3
"""Walks the accessibility tree of one running program over AT-SPI, as a screen reader meets it.

    atspi_tree.py --pid <pid> [--json] [--timeout <s>] [--do-action <path>:<action name>]
                  [--window <name>] [--listen]

Prints one object a line: its depth, role, name, states, description, value and actions; with
--json one JSON object a line (path, role, name, description, states, actions, value, and for
a table its rows, columns and column headers). --window keeps the walk to the top-level
window of that name (every window when absent). --do-action performs the named action of the
object at that path ("0/3/1": child indices from the application) and prints its result.
--listen prints, one JSON object a line, what the program announces (objects that show and
names that change, as a screen reader hears them) until its standard input ends; it prints
{"listening": true} once it listens.
"""

import argparse
import json
import os
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

# A walk stops descending where a grid's cells would be thousands of objects: the table
# interface answers for them.
MAX_CHILDREN = 400


def states_of(obj):
    try:
        ss = obj.get_state_set()
        return sorted(Atspi.StateType(s).value_nick for s in ss.get_states())
    except Exception:  # an object that went away meanwhile
        return []


def actions_of(obj):
    try:
        act = obj.get_action_iface()
        if act is None:
            return []
        return [act.get_action_name(i) for i in range(act.get_n_actions())]
    except Exception:
        return []


def value_of(obj):
    try:
        v = obj.get_value_iface()
        if v is not None:
            return v.get_current_value()
    except Exception:
        pass
    try:
        t = obj.get_text_iface()
        if t is not None:
            return t.get_text(0, t.get_character_count())
    except Exception:
        pass
    return None


def table_of(obj):
    try:
        t = obj.get_table_iface()
    except Exception:
        t = None
    if t is None:
        return None
    rows, cols = t.get_n_rows(), t.get_n_columns()
    headers = []
    for c in range(cols):
        h = t.get_column_header(c)
        headers.append(h.get_name() if h is not None else None)
    first, descriptions = [], []
    if rows > 0:
        for c in range(cols):
            cell = t.get_accessible_at(0, c)
            first.append(cell.get_name() if cell is not None else None)
            descriptions.append(cell.get_description() if cell is not None else None)
    return {"rows": rows, "columns": cols, "headers": headers, "first_row": first,
            "first_row_descriptions": descriptions,
            "selected_rows": list(t.get_selected_rows())}


def describe(obj, path):
    d = {
        "path": "/".join(str(i) for i in path),
        "role": obj.get_role_name(),
        "name": obj.get_name() or "",
        "description": obj.get_description() or "",
        "states": states_of(obj),
        "actions": actions_of(obj),
    }
    v = value_of(obj)
    if v is not None:
        d["value"] = v
    t = table_of(obj)
    if t is not None:
        d["table"] = t
    return d


def walk(obj, path, out, depth_limit=40):
    d = describe(obj, path)
    out.append(d)
    if len(path) >= depth_limit or "table" in d:
        return
    try:
        n = min(obj.get_child_count(), MAX_CHILDREN)
    except Exception:
        return
    for i in range(n):
        try:
            child = obj.get_child_at_index(i)
        except Exception:
            child = None
        if child is not None:
            walk(child, path + [i], out, depth_limit)


def find_app(pid, timeout):
    deadline = time.monotonic() + timeout
    while True:
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:
                pass
        if time.monotonic() > deadline:
            return None
        time.sleep(0.1)


def at_path(app, path):
    obj = app
    for i in path:
        obj = obj.get_child_at_index(i)
        if obj is None:
            return None
    return obj


# What a screen reader is told: an object that shows (a notification, an alert, a window), a
# name that changes, the focus that moves, a selection and a tick that change.
LISTENED = ("object:state-changed:showing", "object:property-change:accessible-name",
            "object:state-changed:focused", "object:state-changed:selected",
            "object:state-changed:checked")


def listen(pid):
    """Prints the announcements of process `pid` until standard input ends."""
    def heard(event):
        try:
            source = event.source
            if source is None or source.get_process_id() != pid:
                return
            d = {"type": event.type, "detail1": event.detail1,
                 "role": source.get_role_name(), "name": source.get_name() or "",
                 "focused": "focused" in states_of(source)}
            if source.get_role_name() == "page tab":
                parent = source.get_parent()
                if parent is not None:
                    d["index"] = source.get_index_in_parent()
                    d["parent"] = parent.get_name() or ""
            if isinstance(event.any_data, str):
                d["data"] = event.any_data
            print(json.dumps(d, ensure_ascii=False), flush=True)
        except Exception as e:  # an object that went away meanwhile
            print(json.dumps({"type": event.type, "error": str(e)}), flush=True)

    listener = Atspi.EventListener.new(heard)
    for kind in LISTENED:
        listener.register(kind)

    def ended(source, condition):
        data = os.read(sys.stdin.fileno(), 4096)
        if not data:
            Atspi.event_quit()
            return False
        return True

    from gi.repository import GLib  # noqa: E402
    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, ended)
    print(json.dumps({"listening": True}), flush=True)
    Atspi.event_main()
    for kind in LISTENED:
        listener.deregister(kind)
    return 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--pid", type=int, required=True)
    ap.add_argument("--json", action="store_true")
    ap.add_argument("--timeout", type=float, default=30.0)
    ap.add_argument("--window", default=None)
    ap.add_argument("--do-action", default=None)
    ap.add_argument("--listen", action="store_true")
    args = ap.parse_args()

    Atspi.set_timeout(int(args.timeout * 1000), int(args.timeout * 1000))
    app = find_app(args.pid, args.timeout)
    if app is None:
        print("atspi: no application of process %d on the accessibility bus" % args.pid,
              file=sys.stderr)
        return 3

    if args.listen:
        return listen(args.pid)

    if args.do_action:
        where, _, name = args.do_action.partition(":")
        path = [int(p) for p in where.split("/") if p != ""]
        obj = at_path(app, path)
        act = obj.get_action_iface() if obj is not None else None
        if act is None:
            print(json.dumps({"done": False, "why": "no action interface"}))
            return 0
        for i in range(act.get_n_actions()):
            if act.get_action_name(i) == name:
                print(json.dumps({"done": bool(act.do_action(i))}))
                return 0
        print(json.dumps({"done": False, "why": "no action " + name}))
        return 0

    out = []
    for i in range(app.get_child_count()):
        top = app.get_child_at_index(i)
        if top is None:
            continue
        if args.window is not None and (top.get_name() or "") != args.window:
            continue
        walk(top, [i], out)
    for d in out:
        if args.json:
            print(json.dumps(d, ensure_ascii=False))
        else:
            depth = d["path"].count("/")
            extra = ""
            if "value" in d and d["value"] not in (None, ""):
                extra += " value=%r" % (d["value"],)
            if d["description"]:
                extra += " desc=%r" % d["description"]
            if d["actions"]:
                extra += " actions=%s" % ",".join(d["actions"])
            if "table" in d:
                t = d["table"]
                extra += " table=%dx%d headers=%s" % (t["rows"], t["columns"], t["headers"])
            print("%s%s %r [%s]%s" % ("  " * depth, d["role"], d["name"],
                                       " ".join(d["states"]), extra))
    return 0


if __name__ == "__main__":
    sys.exit(main())
