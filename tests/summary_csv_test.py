#!/usr/bin/env python3
"""Reads TEXT.summary.tsv back with Python's csv module, as a spreadsheet
reads it, and checks every field: the quoting of lines with double quotes,
and the tabs and carriage returns that must not split fields or records.
Then, for corpora of random paths, labels and candidates, both summaries
(each text's and NAME.summary.tsv) read back as the rows they should hold.

usage: summary_csv_test.py NEOCAND_BINARY
"""
import collections
import csv
import io
import os
import random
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
    ["count", "candidate", "forms", "capitalized", "near", "first_line", "kind", "family",
     "formation"],
    ["4", "joana", "Joana JOANA joana", "3", "", QUOTES_LINE, "", "joana", ""],
    ["3", "blog", "blog Blog", "1", "", '" blog blog  Blog "', "", "blog", ""],
    ["2", "entao", "entao", "0", "ent\u00e3o", QUOTES_LINE, "typo", "entao", ""],
    ["2", "\u00e2ngela", "\u00c2ngela \u00e2ngela", "1", "", CR_LINE, "", "\u00e2ngela", ""],
    ["1", "acucar", "acucar", "0", "a\u00e7ucar", "O acucar de Joana.", "typo", "acucar", ""],
    ["1", "livrro", "livrro", "0", "livro", CR_LINE, "", "livrro", ""],
    ["1", "ok", "ok", "0", "", CR_LINE, "", "ok", ""],
    ["1", "zumbido", "zumbido", "0", "", '"zumbido" e "" fim', "", "zumbido", ""],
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


# What a random path, label or line is made of: the bytes that split fields
# and records, quotes, a byte that is not UTF-8 and a UTF-8 letter.
NAME_PIECES = [b"a", b"b", b"z", b"1", b" ", b"\t", b"\n", b"\r", b'"', b'""', b"\xe9", b"\xc3\xa9", b"-"]
SEPARATORS = [" ", "\t", ' "', '" ', "\r", " , ", ' "" ', "\t\r"]
DATES = ["2025-01-10", "2025-02-03", "2025-03-15"]


def as_recorded(raw):
    """A path or label as the record holds it: UTF-8 when it is valid
    UTF-8, and read as Latin-1 otherwise."""
    try:
        return raw.decode("utf-8")
    except UnicodeDecodeError:
        return raw.decode("latin-1")


class RandomCorpora(unittest.TestCase):
    def random_name(self, rng, taken):
        while True:
            raw = b"n" + b"".join(rng.choice(NAME_PIECES) for _ in range(rng.randint(1, 8)))
            if as_recorded(raw) not in taken:
                taken.add(as_recorded(raw))
                return raw

    def random_text(self, rng, words):
        lines = []
        for _ in range(rng.randint(1, 3)):
            line = rng.choice(words)
            for _ in range(rng.randint(0, 6)):
                line += rng.choice(SEPARATORS) + rng.choice(words)
            lines.append(line)
        return lines

    def read_rows(self, path, encoding):
        with open(path, "rb") as f:
            return list(csv.reader(io.StringIO(f.read().decode(encoding), newline=""),
                                   dialect="excel-tab"))

    def check_corpus(self, seed):
        rng = random.Random(seed)
        # Each ends in a consonant and u, which no ending of the families'
        # tables reads: every word is a family of its own.
        words = sorted({"".join(rng.choice("bcdfgjklmnprtvxz") + rng.choice("aeiou")
                                for _ in range(rng.randint(1, 3)))
                        + rng.choice("bcdfgjklmnprtvxz") + "u" for _ in range(12)})
        with tempfile.TemporaryDirectory() as d:
            root = os.path.realpath(d).encode()
            with open(os.path.join(d, "d.txt"), "w") as f:
                f.write("o\ne\na\n")
            taken_dirs, taken_labels, taken_paths = set(), set(), set()
            texts = []  # (path, label, date, lines)
            for run in range(2):
                label = self.random_name(rng, taken_labels)
                date = rng.choice(DATES)
                listed = []
                for _ in range(rng.randint(2, 5)):
                    directory = self.random_name(rng, taken_dirs)
                    os.mkdir(os.path.join(root, directory))
                    path = directory + b"/" + self.random_name(rng, taken_paths) + b".txt"
                    lines = self.random_text(rng, words)
                    with open(os.path.join(root, path), "wb") as f:
                        f.write("\n".join(lines).encode() + rng.choice([b"", b"\n"]))
                    texts.append((path, label, date, lines))
                    listed.append(path)
                with open(os.path.join(d, "list"), "wb") as f:
                    f.write(b"\0".join(listed) + b"\0")
                command = [BINARY, "--summary", "--corpus", "c", "--source", label,
                           "--date", date, "--files0-from", "list", "d.txt"]
                done = subprocess.run(command, cwd=d, capture_output=True)
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)

            header = ["count", "candidate", "forms", "capitalized", "near", "first_line", "kind",
                      "family", "formation"]
            corpus = {}  # candidate: [count, texts, labels, dates, (date, path, line, number)]
            for path, label, date, lines in texts:
                counts = collections.Counter()
                first = {}
                for number, line in enumerate(lines, 1):
                    for token in line.replace("\t", " ").replace("\r", " ").replace('"', " ") \
                                     .replace(",", " ").split():
                        counts[token] += 1
                        first.setdefault(token, (number, line))
                expected = [header]
                for word, count in sorted(counts.items(), key=lambda e: (-e[1], e[0])):
                    shown = first[word][1].replace("\t", " ").replace("\r", " ")
                    expected.append([str(count), word, word, "0", "", shown, "", word, ""])
                    c = corpus.setdefault(word, [0, 0, set(), [], None])
                    c[0] += count
                    c[1] += 1
                    c[2].add(as_recorded(label))
                    c[3].append(date)
                    full = as_recorded(root + b"/" + path)
                    at = (date, full.encode(), shown, first[word][0])
                    if c[4] is None or at[:2] < c[4][:2]:
                        c[4] = at
                rows = self.read_rows(os.path.join(root, path + b".summary.tsv"), "latin-1")
                self.assertEqual(rows, expected, path)

            expected = [["count", "family", "members", "forms", "capitalized", "near",
                         "first_line", "kind", "formation", "texts", "sources", "first_date",
                         "last_date", "first_text"]]
            # By spread: sources, then texts, then occurrences.
            for word, (count, n, labels, dates, at) in sorted(
                    corpus.items(), key=lambda e: (-len(e[1][2]), -e[1][1], -e[1][0], e[0])):
                expected.append([str(count), word, word, word, "0", "", at[2], "", "", str(n),
                                 str(len(labels)), min(dates), max(dates),
                                 at[1].decode() + ":" + str(at[3])])
            self.assertEqual(self.read_rows(os.path.join(d, "c.summary.tsv"), "utf-8"), expected)

    def test_random_corpora(self):
        for seed in range(int(os.environ.get("NEOCAND_CSV_SEEDS", "6"))):
            with self.subTest(seed=seed):
                self.check_corpus(seed)


if __name__ == "__main__":
    if len(sys.argv) != 2 or not os.access(sys.argv[1], os.X_OK):
        print("usage: summary_csv_test.py NEOCAND_BINARY", file=sys.stderr)
        sys.exit(2)
    BINARY = os.path.abspath(sys.argv[1])
    unittest.main(argv=sys.argv[:1], verbosity=2)
