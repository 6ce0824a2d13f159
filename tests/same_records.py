#!/usr/bin/env python3
"""Whether two corpus records hold the same: every row of each table and
view that sqlite_schema lists (SQLite's own tables aside), in all their
columns but the ones named, whatever columns the schema has. Prints the
first rows that differ and exits 1 when they do not hold the same, or when
the first holds no text.

usage: same_records.py A.db B.db [COLUMN...]
"""
import sqlite3
import sys


def contents(path, left_out):
    con = sqlite3.connect(f"file:{path}?mode=ro", uri=True)
    try:
        names = [row[0] for row in con.execute(
            "SELECT name FROM sqlite_schema WHERE type IN ('table', 'view') "
            "AND name NOT LIKE 'sqlite!_%' ESCAPE '!' ORDER BY name")]
        result = {}
        for name in names:
            columns = [row[0] for row in con.execute(
                "SELECT name FROM pragma_table_info(?) ORDER BY cid", (name,))
                if row[0] not in left_out]
            listed = ", ".join('"' + c + '"' for c in columns)
            rows = con.execute(f'SELECT {listed} FROM "{name}" ORDER BY {listed}').fetchall()
            result[name] = (columns, rows)
        return result
    finally:
        con.close()


def main():
    if len(sys.argv) < 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    left_out = set(sys.argv[3:])
    a, b = contents(sys.argv[1], left_out), contents(sys.argv[2], left_out)
    same = True
    if not a.get("texts", ([], []))[1]:
        print(f"{sys.argv[1]}: no texts")
        same = False
    for name in sorted(set(a) | set(b)):
        if name not in a or name not in b:
            print(f"{name}: only in {sys.argv[1] if name in a else sys.argv[2]}")
            same = False
            continue
        if a[name][0] != b[name][0]:
            print(f"{name}: columns {a[name][0]} and {b[name][0]}")
            same = False
            continue
        rows_a, rows_b = a[name][1], b[name][1]
        if rows_a != rows_b:
            same = False
            print(f"{name}: {len(rows_a)} rows and {len(rows_b)}")
            set_a, set_b = set(rows_a), set(rows_b)
            only_a = [r for r in rows_a if r not in set_b][:3]
            only_b = [r for r in rows_b if r not in set_a][:3]
            for r in only_a:
                print(f"  only in {sys.argv[1]}: {r}")
            for r in only_b:
                print(f"  only in {sys.argv[2]}: {r}")
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
