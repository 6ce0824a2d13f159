#!/usr/bin/env python3
"""scripts/merge-records (neocand --merge-records) on records made by the
built binary: texts of another record join, a text recorded on both keeps
its latest recording, merging again changes nothing, other databases are
refused, and the script finds the binary through $NEOCAND or PATH.

usage: merge_records_test.py NEOCAND_BINARY MERGE_SCRIPT
"""
import os
import sqlite3
import subprocess
import sys
import tempfile
import unittest

BINARY = None
SCRIPT = None


def rows(db, sql):
    con = sqlite3.connect(db)
    try:
        return con.execute(sql).fetchall()
    finally:
        con.close()


class MergeRecords(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = os.path.realpath(self.tmp.name)
        for d in ("jornal", "revista", "shared"):
            os.mkdir(os.path.join(self.dir, d))
        self.write("d", "o\num\ne\n")
        self.write("jornal/a.txt", "O blog cresceu.\n")
        self.write("revista/b.txt", "Um vlog e um blog.\n")

    def tearDown(self):
        self.tmp.cleanup()

    def write(self, name, text):
        with open(os.path.join(self.dir, name), "w", encoding="latin-1") as f:
            f.write(text)

    def path(self, name):
        return os.path.join(self.dir, name)

    def record(self, corpus, text, recorded_at):
        subprocess.run([BINARY, "--corpus", corpus, "--date", "2025-01-01", text, "d"],
                       cwd=self.dir, check=True, stdout=subprocess.DEVNULL)
        con = sqlite3.connect(self.path(corpus + ".db"))
        with con:
            con.execute("UPDATE texts SET recorded_at = ? WHERE path = ?",
                        (recorded_at, self.path(text)))
        con.close()

    def merge(self, *records, env=None):
        if env is None:
            env = dict(os.environ, NEOCAND=BINARY)
        return subprocess.run([SCRIPT] + [self.path(r) for r in records], cwd=self.dir,
                              capture_output=True, text=True, env=env)

    def test_texts_join_and_the_latest_recording_wins(self):
        self.record("one", "jornal/a.txt", "2025-01-01T08:00:00Z")
        self.write("shared/s.txt", "Um post antigo.\n")
        self.record("one", "shared/s.txt", "2025-01-01T08:00:00Z")
        self.record("two", "revista/b.txt", "2025-01-02T08:00:00Z")
        self.write("shared/s.txt", "Um post novo.\n")
        self.record("two", "shared/s.txt", "2025-01-02T08:00:00Z")
        # A third machine recorded the shared text earlier than the second.
        self.write("shared/s.txt", "Um texto velho.\n")
        self.record("three", "shared/s.txt", "2025-01-01T09:00:00Z")

        result = self.merge("one.db", "two.db", "three.db")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout,
                         f"{self.path('two.db')}: 2 texts merged into {self.path('one.db')}\n"
                         f"{self.path('three.db')}: 0 texts merged into {self.path('one.db')}\n")
        one = self.path("one.db")
        self.assertEqual(rows(one, "SELECT path, recorded_at FROM texts ORDER BY path"),
                         [(self.path("jornal/a.txt"), "2025-01-01T08:00:00Z"),
                          (self.path("revista/b.txt"), "2025-01-02T08:00:00Z"),
                          (self.path("shared/s.txt"), "2025-01-02T08:00:00Z")])
        # Every row of a merged text is the other record's, none of the old.
        for table in ("attestations", "contexts"):
            self.assertEqual(rows(one, f"SELECT * FROM {table} ORDER BY 1, 2, 3"),
                             sorted(rows(self.path("two.db"), f"SELECT * FROM {table}")
                                    + rows(self.path("one.db"),
                                           f"SELECT * FROM {table} WHERE path LIKE '%/a.txt'")),
                             table)
        self.assertEqual(rows(one, "SELECT candidate FROM attestations WHERE path LIKE '%/s.txt'"
                                   " ORDER BY 1"), [("novo",), ("post",)])
        self.assertEqual(rows(one, "PRAGMA integrity_check"), [("ok",)])
        self.assertEqual(rows(one, "PRAGMA foreign_key_check"), [])

        # Again: nothing is newer.
        again = self.merge("one.db", "two.db")
        self.assertEqual(again.stdout,
                         f"{self.path('two.db')}: 0 texts merged into {self.path('one.db')}\n")
        # The next run's corpus summary holds every machine's texts.
        self.record("one", "jornal/a.txt", "2025-01-03T08:00:00Z")
        with open(self.path("one.summary.tsv"), encoding="utf-8") as f:
            candidates = [line.split("\t")[1] for line in f.read().splitlines()[1:]]
        self.assertEqual(sorted(candidates), ["blog", "cresceu", "novo", "post", "vlog"])

    def test_other_databases_are_refused(self):
        self.record("one", "jornal/a.txt", "2025-01-01T08:00:00Z")
        self.record("v9", "revista/b.txt", "2025-01-01T08:00:00Z")
        con = sqlite3.connect(self.path("v9.db"))
        con.execute("PRAGMA user_version = 9")
        con.close()
        con = sqlite3.connect(self.path("other.db"))
        con.execute("CREATE TABLE texts (path)")
        con.close()
        before = rows(self.path("one.db"), "SELECT * FROM attestations")
        for name, reason in (("v9.db", "a neocand record of version 9; this neocand reads "
                                       "versions 1 to 3"),
                             ("other.db", "not a neocand record"),
                             ("missing.db", "no such record")):
            result = self.merge("one.db", name)
            self.assertEqual(result.returncode, 1, name)
            self.assertEqual(result.stdout, "")
            self.assertEqual(result.stderr, f"neocand: {self.path(name)}: {reason}\n")
        self.assertEqual(rows(self.path("one.db"), "SELECT * FROM attestations"), before)
        alone = self.merge("one.db")
        self.assertEqual((alone.returncode, alone.stdout, alone.stderr),
                         (1, "", "usage: neocand --merge-records INTO.db FROM.db...\n"))

    def test_the_binary_is_found_on_path_without_neocand_set(self):
        self.record("one", "jornal/a.txt", "2025-01-01T08:00:00Z")
        self.record("two", "revista/b.txt", "2025-01-02T08:00:00Z")
        bin_dir = self.path("bin")
        os.mkdir(bin_dir)
        os.symlink(os.path.abspath(BINARY), os.path.join(bin_dir, "neocand"))
        env = {k: v for k, v in os.environ.items() if k != "NEOCAND"}
        env["PATH"] = bin_dir + os.pathsep + env.get("PATH", "")
        result = self.merge("one.db", "two.db", env=env)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertEqual(result.stdout,
                         f"{self.path('two.db')}: 1 texts merged into {self.path('one.db')}\n")


if __name__ == "__main__":
    BINARY, SCRIPT = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1])
