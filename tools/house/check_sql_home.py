#!/usr/bin/env python3
"""The slip database's SQL has one home per area (CONTRIBUTING.md), run by CTest as
`house_sql_home`.

  check_sql_home.py SOURCE_DIR

Reads the string literals of every C++ file of the libraries and the application and
reports each one that holds an SQL statement outside the units allowed to write SQL: the
data access layer (platform/data/) and the queries units listed in SQL_HOMES, each of which
alone names the tables and columns of its area. Windows, exports and commands ask those
units' typed functions instead. Prints one line per breach and exits 1 when there is any."""
import os
import re
import sys

SCANNED = ("app/", "report/", "pdf/", "platform/")
# The data access layer: connections, data sets and the engines' own statements.
DATA_LAYER = ("platform/data/",)
# The queries units, one per area of the slip database, and why each other one may stay.
SQL_HOMES = {
    "app/core/SlipQueries.cpp": "slips and their lines (T_伝票, T_明細)",
    "app/core/MasterQueries.cpp": "the customer and product masters (TM_取引先, TM_商品)",
    "app/core/SellerQueries.cpp": "the seller (TM_自社)",
    "app/core/IssuedLedger.cpp": "the issued documents (T_発行): the ledger is their one home",
    "app/core/BillingQueries.cpp": "billing: closing, payments and the ledger of accounts",
    "app/core/Schema.cpp": "the schema and its upgrades: tables, indexes and triggers",
    "app/core/BillingSchema.cpp": "billing's part of the schema: its tables and triggers",
    "app/core/TransferQueries.cpp": "the CSV transfer's reads and writes, part of the billing "
                                    "queries unit",
    "platform/qt/src/Conflicts.cpp": "generic: re-reads a data set's row by its key for the "
                                     "conflict dialog; names no table of the slip database",
}
STATEMENT = re.compile(
    r"\bSELECT\b|\bINSERT\s+INTO\b|\bUPDATE\s+\S+\s+SET\b|\bDELETE\s+FROM\b|"
    r"\b(?:CREATE|ALTER|DROP)\s+(?:TABLE|INDEX|TRIGGER|VIEW|UNIQUE)\b|\bPRAGMA\b|"
    r"\bselect\b.*\bfrom\b|\binsert\s+into\b|\bdelete\s+from\b|\bupdate\s+\S+\s+set\b|"
    # A statement written a clause per literal: its first word, or a clause naming a table.
    r"^\s*(?i:select)\s*$|^\s*(?i:select)\s+\S+\.|\b(?i:from|join|into|update)\s+TM?_",
    re.S)


def source_files(root):
    files = []
    for top in SCANNED:
        for base, dirs, names in os.walk(os.path.join(root, top)):
            dirs[:] = sorted(d for d in dirs if d != "generated")
            for n in sorted(names):
                if n.endswith((".h", ".cpp", ".inc")):
                    files.append(os.path.relpath(os.path.join(base, n), root).replace(os.sep, "/"))
    return files


def string_literals(text):
    """(line, contents) of each string literal, skipping comments and character literals."""
    i, n, line, out = 0, len(text), 1, []
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            i += 1
        elif text.startswith("//", i):
            i = text.find("\n", i)
            i = n if i < 0 else i
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            line += text.count("\n", i, end)
            i = end
        elif c == "'":
            j = i + 1
            while j < n and text[j] != "'":
                j += 2 if text[j] == "\\" else 1
            i = j + 1
        elif c == '"':
            raw = re.search(r'R$', text[max(0, i - 3):i])
            if raw:
                m = re.match(r'"([^(\s]*)\(', text[i:])
                close = ")" + (m.group(1) if m else "") + '"'
                start = i + (m.end() if m else 1)
                end = text.find(close, start)
                end = n if end < 0 else end
                out.append((line, text[start:end]))
                line += text.count("\n", i, end)
                i = end + len(close)
            else:
                j = i + 1
                while j < n and text[j] != '"' and text[j] != "\n":
                    j += 2 if text[j] == "\\" else 1
                out.append((line, text[i + 1:j]))
                i = j + 1
        else:
            i += 1
    return out


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    files = source_files(root)
    if not files:
        print(f"no sources below {root}: nothing checked")
        return 1
    breaches = []
    for f in files:
        if f.startswith(DATA_LAYER) or f in SQL_HOMES:
            continue
        with open(os.path.join(root, f), encoding="utf-8") as fh:
            text = fh.read()
        for line, literal in string_literals(text):
            m = STATEMENT.search(literal)
            if m:
                breaches.append(f"{f}:{line}: SQL outside its queries unit "
                                f"(\"{literal.strip()[:50]}\"); ask the area's queries unit")
    for b in breaches:
        print(b)
    return 1 if breaches else 0


if __name__ == "__main__":
    sys.exit(main())
