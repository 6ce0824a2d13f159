#!/usr/bin/env python3
"""Reads TEXT.summary.tsv back with Python's csv module, as a spreadsheet
reads it, and checks every field: the quoting of lines with double quotes,
and the tabs and carriage returns that must not split fields or records.

usage: summary_csv_test.py NEOCAND_BINARY
"""
import csv
import os
import subprocess
import sys
import tempfile
import unittest

BINARY = None

# Latin-1 text and dictionary, as str; each byte is one code point.
TEXT = (
    'Ele disse "entao" a Joana.\n'
    "O acucar\tde Joana.\r\n"
    'JOANA leu o livrro\re \u00c2ngela disse "ok".\n'
    "  \u00e2ngela e joana: entao!\n"
    '"zumbido" e "" fim\n'
    '"\tblog blog\r Blog "\n'
)
DICTIONARY = "a\no\nde\ne\nele\ndisse\nleu\na\u00e7ucar\nent\u00e3o\nenta\nlivro\nfim\n"

QUOTES_LINE = 'Ele disse "entao" a Joana.'
CR_LINE = 'JOANA leu o livrro e \u00c2ngela disse "ok".'
EXPECTED = [
    ["count", "candidate", "forms", "capitalized", "near", "first_line", "kind"],
    ["4", "joana", "Joana JOANA joana", "3", "", QUOTES_LINE, ""],
    ["3", "blog", "blog Blog", "1", "", '" blog blog  Blog "', ""],
    ["2", "entao", "entao", "0", "ent\u00e3o", QUOTES_LINE, "typo"],
    ["2", "\u00e2ngela", "\u00c2ngela \u00e2ngela", "1", "", CR_LINE, ""],
    ["1", "acucar", "acucar", "0", "a\u00e7ucar", "O acucar de Joana.", "typo"],
    ["1", "livrro", "livrro", "0", "livro", CR_LINE, ""],
    ["1", "ok", "ok", "0", "", CR_LINE, ""],
    ["1", "zumbido", "zumbido", "0", "", '"zumbido" e "" fim', ""],
]


class ReadBack(unittest.TestCase):
    def read_back(self, encoding):
        with tempfile.TemporaryDirectory() as d:
            for name, content in (("t.txt", TEXT), ("d.txt", DICTIONARY)):
                with open(os.path.join(d, name), "w", encoding=encoding, newline="") as f:
                    f.write(content)
            run = subprocess.run(
                [BINARY, "--summary", "t.txt", "d.txt"], cwd=d, capture_output=True
            )
            self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
            path = os.path.join(d, "t.txt.summary.tsv")
            with open(path, encoding=encoding, newline="") as f:
                rows = list(csv.reader(f, dialect="excel-tab"))
            with open(path, "rb") as f:
                raw = f.read()
        return rows, raw

    def test_latin1(self):
        rows, raw = self.read_back("latin-1")
        self.assertEqual(rows, EXPECTED)
        self.assertNotIn(b"\r", raw)
        self.assertNotIn(b"\xc3", raw)  # not UTF-8

    def test_utf8(self):
        rows, raw = self.read_back("utf-8")
        self.assertEqual(rows, EXPECTED)
        self.assertIn("\u00e2ngela".encode("utf-8"), raw)


if __name__ == "__main__":
    if len(sys.argv) != 2 or not os.access(sys.argv[1], os.X_OK):
        print("usage: summary_csv_test.py NEOCAND_BINARY", file=sys.stderr)
        sys.exit(2)
    BINARY = os.path.abspath(sys.argv[1])
    unittest.main(argv=sys.argv[:1], verbosity=2)
