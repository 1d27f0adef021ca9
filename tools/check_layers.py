#!/usr/bin/env python3
"""Checks every #include "..." of src/ against the rooms' table of ARCHITECTURE.md.

Usage: check_layers.py SRC_DIR ARCHITECTURE_MD

The table is the one under the heading "## Layers" whose first column is "room": each row names
a room (a directory of src/) and what its files may include, as a comma-separated list of rooms
(any header of that room) and single headers in backquotes. A file may always include its own
room. The table itself must run one way: no room may reach itself again through what the rows
allow, so that every room lies below the rooms that may include it. The lines of that section
that read "Allowed circle: `a/x` ⇄ `b/y`" name the only circles between units (a header and its
source) that may exist.

Prints one line per fault, "FILE:LINE: reason", and exits 1 when there is any; needs no build.
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
CIRCLE = re.compile(r"Allowed circle:\s*`([^`]+)`\s*⇄\s*`([^`]+)`")


def read_rules(architecture):
    """The rooms' allowed includes and the allowed circles, from the Layers section."""
    text = architecture.read_text(encoding="utf-8")
    section = re.search(r"^## Layers\n(.*?)(?=^## )", text, re.S | re.M)
    if not section:
        sys.exit(f"{architecture}: no '## Layers' section")
    allowed, circles, in_table = {}, set(), False
    for line in section.group(1).splitlines():
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")] if line.startswith("|") else []
        if cells[:1] == ["room"]:
            in_table = True
        elif in_table and cells and not set(cells[0]) <= set("-: "):
            rooms, headers = {cells[0]}, set()
            for item in filter(None, (part.strip() for part in cells[1].split(","))):
                (headers if item.startswith("`") else rooms).add(item.strip("`"))
            allowed[cells[0]] = (rooms, headers)
        elif in_table and not cells:
            in_table = False
        for first, second in CIRCLE.findall(line):
            circles.add(frozenset((first, second)))
    if not allowed:
        sys.exit(f"{architecture}: no room table in '## Layers'")
    return allowed, circles


def unit_of(path):
    """A header and its source are one unit, named by their path without the extension."""
    return str(pathlib.PurePosixPath(path).with_suffix(""))


def strongly_connected(graph):
    """Tarjan's components of graph (unit -> set of units), each a sorted list."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for target in sorted(graph.get(node, ())):
            if target not in index:
                visit(target)
                low[node] = min(low[node], low[target])
            elif target in on_stack:
                low[node] = min(low[node], index[target])
        if low[node] == index[node]:
            component = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                component.append(member)
                if member == node:
                    break
            found.append(sorted(component))

    for node in sorted(graph):
        if node not in index:
            visit(node)
    return found


def table_circles(allowed):
    """The groups of rooms that the table lets include each other, each a sorted list."""
    rooms = {
        room: {other for other in permitted | {header.split("/")[0] for header in headers} if other != room}
        for room, (permitted, headers) in allowed.items()
    }
    return [component for component in strongly_connected(rooms) if len(component) > 1]


def main(src, architecture):
    allowed, circles = read_rules(architecture)
    faults, graph, where = [], {}, {}
    for component in table_circles(allowed):
        faults.append(f"{architecture}:1: the rooms' table lets {', '.join(component)} include each other")
    files = sorted(p for p in src.rglob("*") if p.suffix in (".h", ".cpp"))
    for path in files:
        relative = path.relative_to(src).as_posix()
        room = relative.split("/")[0]
        if room not in allowed:
            faults.append(f"{path}:1: room '{room}' is not in the table of ARCHITECTURE.md")
            continue
        rooms, headers = allowed[room]
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = match.group(1)
            if not (src / target).is_file():
                faults.append(f"{path}:{number}: includes \"{target}\", which is no file of src/")
                continue
            if target.split("/")[0] not in rooms and target not in headers:
                faults.append(f"{path}:{number}: {room} may not include \"{target}\"")
            source, included = unit_of(relative), unit_of(target)
            if source != included:
                graph.setdefault(source, set()).add(included)
                where.setdefault((source, included), f"{path}:{number}")
    for component in strongly_connected(graph):
        if len(component) < 2:
            continue
        pairs = {frozenset((a, b)) for a in component for b in graph.get(a, ()) if b in component}
        if all(pair in circles for pair in pairs):
            continue
        first = next(where[(a, b)] for a in component for b in sorted(graph.get(a, ())) if b in component)
        faults.append(f"{first}: include circle among {', '.join(component)}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])))
