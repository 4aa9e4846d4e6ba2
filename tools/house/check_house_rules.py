#!/usr/bin/env python3
"""The house rules a script can check (CONTRIBUTING.md), run by CTest as `house_rules`.

  check_house_rules.py SOURCE_DIR

Checks the files git tracks (or, outside a checkout, every file) below SOURCE_DIR:
  - every .cpp opens with a comment line saying what it implements;
  - no hand-written .cpp is longer than 800 lines;
  - no class mixes the two member-naming styles (F-prefixed and trailing underscore);
  - commit subjects since the rule was written are at most 72 characters.
Prints one line per breach and exits 1 when there is any."""
import os
import re
import subprocess
import sys

MAX_LINES = 800
MAX_SUBJECT = 72
# Commits made after the one that put these checks into CTest follow the subject-line rule.
RULE_COMMIT_SUBJECT = "House rules held by CI"
GENERATED = ("pdf/src/generated/",)


def tracked_files(root):
    try:
        out = subprocess.run(["git", "-C", root, "ls-files"], capture_output=True, text=True,
                             check=True).stdout
        return [f for f in out.split("\n") if f]
    except (OSError, subprocess.CalledProcessError):
        files = []
        for base, dirs, names in os.walk(root):
            dirs[:] = [d for d in dirs if not d.startswith(("build", "."))]
            files += [os.path.relpath(os.path.join(base, n), root) for n in names]
        return files


CLASS = re.compile(r"\n(?:class|struct) (\w+)[^;{]*\{(.*?)\n\};", re.S)
F_MEMBER = re.compile(r"\b(F[A-Z]\w*)\s*(?:=|;|\{|\[)")
U_MEMBER = re.compile(r"\b([a-z]\w*_)\s*(?:=|;|\{|\[)")


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    breaches = []
    for f in tracked_files(root):
        if f.startswith(GENERATED) or not f.endswith((".cpp", ".h")):
            continue
        path = os.path.join(root, f)
        if not os.path.isfile(path):
            continue
        with open(path, encoding="utf-8") as fh:
            text = fh.read()
        if f.endswith(".cpp"):
            if not text.startswith("//"):
                breaches.append(f"{f}:1: opens without a line saying what it implements")
            lines = text.count("\n")
            if lines > MAX_LINES:
                breaches.append(f"{f}: {lines} lines; split it by concern (at most {MAX_LINES})")
        for m in CLASS.finditer(text):
            f_members = sorted(set(F_MEMBER.findall(m.group(2))))
            u_members = sorted(set(U_MEMBER.findall(m.group(2))))
            if f_members and u_members:
                breaches.append(f"{f}: class {m.group(1)} mixes member styles "
                                f"({f_members[0]} and {u_members[0]})")
    try:
        since = subprocess.run(["git", "-C", root, "log", "--format=%h", "--fixed-strings",
                                "--grep=" + RULE_COMMIT_SUBJECT, "-n", "1"],
                               capture_output=True, text=True, check=True).stdout.strip()
        if not since:
            raise OSError("the rule's commit is not in this history")
        out = subprocess.run(["git", "-C", root, "log", "--format=%h %s", since + "..HEAD"],
                             capture_output=True, text=True, check=True).stdout
        for line in out.splitlines():
            sha, _, subject = line.partition(" ")
            if len(subject) > MAX_SUBJECT:
                breaches.append(f"commit {sha}: subject of {len(subject)} characters "
                                f"(at most {MAX_SUBJECT}): {subject[:60]}...")
    except (OSError, subprocess.CalledProcessError):
        pass  # not a checkout with that history: nothing to check
    for b in breaches:
        print(b)
    return 1 if breaches else 0


if __name__ == "__main__":
    sys.exit(main())
