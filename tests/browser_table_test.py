#!/usr/bin/env python3
"""Opens the candidate table of a real run in headless Chromium and checks
what the browser made of it: the title, one row per occurrence, the three
cells of each row, the context shown as text (an e-mail in angle brackets,
a shell line, a script that must not run) and the accented letters.

usage: browser_table_test.py NEOCAND ARTEFACT_DIR
Exits 77 (skipped) with a message when no Chromium is found: set CHROMIUM
or put chromium on PATH (tests/install-browser installs Debian's)."""

import html.parser
import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77

TEXT = (
    "A Joana escreveu para <joana@exemplo.pt> ontem.\n"
    "No terminal: ./configurar && make > log 2>&1 < entrada\n"
    "<script>document.title='executado';document.body.dataset.ran='sim'</script> fim\n"
    "\u00c2ngela viu a ciberconversa de Concei\u00e7\u00e3o.\n"
)
DICTIONARY = ("a escreveu para exemplo pt ontem no terminal make log 2 1 entrada script "
              "document title body dataset ran sim fim viu de").split()

# (forms, proper name?, context) in the table's order.
ROWS = [
    ("ciberconversa / ciberconversa", "N\u00e3o", "\u00c2ngela viu a ciberconversa de Concei\u00e7\u00e3o."),
    ("concei\u00e7\u00e3o / Concei\u00e7\u00e3o", "Talvez", "\u00c2ngela viu a ciberconversa de Concei\u00e7\u00e3o."),
    ("configurar / configurar", "N\u00e3o", "No terminal: ./configurar && make > log 2>&1 < entrada"),
    ("executado / executado", "N\u00e3o",
     "<script>document.title='executado';document.body.dataset.ran='sim'</script> fim"),
    ("joana / Joana", "Talvez", "A Joana escreveu para <joana@exemplo.pt> ontem."),
    ("joana / joana", "N\u00e3o", "A Joana escreveu para <joana@exemplo.pt> ontem."),
    ("\u00e2ngela / \u00c2ngela", "N\u00e3o", "\u00c2ngela viu a ciberconversa de Concei\u00e7\u00e3o."),
]
TITLE = "Candidatos a Neologismos"
HEADER = ["Candidato", "Nome Pr\u00f3prio", "Contexto"]


class Table(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.title = ""
        self.rows = []
        self.scripts = 0
        self.body_attrs = {}
        self._cell = None
        self._in_title = False

    def handle_starttag(self, tag, attrs):
        if tag == "title":
            self._in_title = True
        elif tag == "tr":
            self.rows.append([])
        elif tag == "td":
            self._cell = ""
        elif tag == "script":
            self.scripts += 1
        elif tag == "body":
            self.body_attrs = dict(attrs)

    def handle_endtag(self, tag):
        if tag == "title":
            self._in_title = False
        elif tag == "td" and self._cell is not None:
            self.rows[-1].append(self._cell)
            self._cell = None

    def handle_data(self, data):
        if self._in_title:
            self.title += data
        if self._cell is not None:
            self._cell += data


def find_chromium():
    for name in (os.environ.get("CHROMIUM"), "chromium", "chromium-browser", "google-chrome"):
        if name and shutil.which(name):
            return shutil.which(name)
    return None


def chromium_command(chromium, profile):
    cmd = [chromium, "--headless", "--disable-gpu", "--no-first-run",
           "--disable-background-networking", "--disable-component-update", "--disable-sync",
           "--disable-quic", f"--user-data-dir={profile}"]
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        cmd.append("--no-sandbox")  # Chromium refuses to start as root without it
    return cmd


def main():
    neocand, artefacts = sys.argv[1], sys.argv[2]
    chromium = find_chromium()
    if chromium is None:
        print("SKIPPED: no Chromium found (set CHROMIUM or install Debian's chromium "
              "with tests/install-browser)")
        return SKIP
    failures = []

    def expect(ok, what):
        if not ok:
            failures.append(what)

    with tempfile.TemporaryDirectory() as work:
        text = os.path.join(work, "t.txt")
        with open(text, "wb") as f:
            f.write(TEXT.encode("latin-1"))
        with open(os.path.join(work, "d.txt"), "wb") as f:
            f.write("\n".join(DICTIONARY).encode("latin-1") + b"\n")
        run = subprocess.run([neocand, "t.txt", "d.txt"], cwd=work, capture_output=True)
        if run.returncode != 0:
            print("neocand failed:", run.stdout.decode("latin-1"))
            return 1
        url = "file://" + text + ".html"
        profile = os.path.join(work, "profile")
        dom = subprocess.run(chromium_command(chromium, profile) + ["--dump-dom", url],
                             capture_output=True, timeout=120)
        if dom.returncode != 0 or not dom.stdout:
            print("chromium failed:", dom.stderr.decode(errors="replace")[-2000:])
            return 1
        table = Table()
        table.feed(dom.stdout.decode("utf-8"))
        expect(table.title == TITLE, f"title {table.title!r}")
        expect(table.scripts == 0, "a script element in the page")
        expect("data-ran" not in table.body_attrs, "the text's script ran")
        expect(len(table.rows) == 1 + len(ROWS), f"{len(table.rows)} rows")
        if table.rows:
            expect(table.rows[0] == HEADER, f"header {table.rows[0]!r}")
        for got, want in zip(table.rows[1:], ROWS):
            expect(tuple(got) == want, f"row {got!r}, wanted {want!r}")

        os.makedirs(artefacts, exist_ok=True)
        shot = os.path.join(artefacts, "table.png")
        subprocess.run(chromium_command(chromium, profile + "-shot") +
                       ["--window-size=1040,212", "--hide-scrollbars", f"--screenshot={shot}", url],
                       capture_output=True, timeout=120)
        expect(os.path.exists(shot) and os.path.getsize(shot) > 0, "no screenshot")

    for f in failures:
        print("FAILED:", f)
    if not failures:
        print(f"table checked in {chromium}; screenshot in {shot}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
