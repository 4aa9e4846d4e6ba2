#!/usr/bin/env python3
"""The application's include rules (CONTRIBUTING.md), run by CTest as `house_app_includes`.

  check_app_includes.py SOURCE_DIR

Reads the quoted includes of every C++ file under app/ and checks:
  - no file of app/core/ (marquill_app, the model and services) includes a file of app/gui/
    (the windows): the batch commands must build and run without a window;
  - the include graph of app/ has no cycle.
An include is looked up as the compiler does: beside the including file, then in the include
roots app/core/ and app/gui/. Prints one line per breach and exits 1 when there is any."""
import os
import re
import sys

MODEL = "app/core"
WINDOWS = "app/gui"
ROOTS = (MODEL, WINDOWS)
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def app_files(root):
    files = []
    for base, dirs, names in os.walk(os.path.join(root, "app")):
        dirs.sort()
        for n in sorted(names):
            if n.endswith((".h", ".cpp")):
                files.append(os.path.relpath(os.path.join(base, n), root).replace(os.sep, "/"))
    return files


def resolve(root, including, name, known):
    """The app file an include names, or None for one outside app/ (libraries, Qt, std)."""
    candidates = [os.path.dirname(including)] + list(ROOTS)
    for folder in candidates:
        path = os.path.normpath(os.path.join(folder, name)).replace(os.sep, "/")
        if path in known:
            return path
    return None


def include_graph(root):
    known = set(app_files(root))
    graph = {}
    for f in sorted(known):
        with open(os.path.join(root, f), encoding="utf-8") as fh:
            text = fh.read()
        edges = []
        for m in INCLUDE.finditer(text):
            target = resolve(root, f, m.group(1), known)
            if target:
                line = text.count("\n", 0, m.start()) + 1
                edges.append((target, line))
        graph[f] = edges
    return graph


def in_folder(path, folder):
    return path.startswith(folder + "/")


def window_includes(graph):
    breaches = []
    for f, edges in graph.items():
        if not in_folder(f, MODEL):
            continue
        for target, line in edges:
            if in_folder(target, WINDOWS):
                breaches.append(f"{f}:{line}: includes the window header {target}; "
                                f"{MODEL}/ is built without windows")
    return breaches


def cycles(graph):
    """One line per cycle found by a depth-first walk, naming the files around it."""
    breaches, state, stack = [], {}, []

    def walk(f):
        state[f] = "open"
        stack.append(f)
        for target, _ in graph.get(f, []):
            if state.get(target) == "open":
                ring = stack[stack.index(target):] + [target]
                breaches.append("include cycle: " + " -> ".join(ring))
            elif target not in state:
                walk(target)
        stack.pop()
        state[f] = "done"

    for f in graph:
        if f not in state:
            walk(f)
    return breaches


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    graph = include_graph(root)
    if not any(in_folder(f, MODEL) for f in graph):
        print(f"no {MODEL}/ below {root}: nothing checked")
        return 1
    breaches = window_includes(graph) + cycles(graph)
    for b in breaches:
        print(b)
    return 1 if breaches else 0


if __name__ == "__main__":
    sys.exit(main())
