#!/usr/bin/env python3
"""Opens the candidate table of a real run in headless Chromium and checks
what the browser made of it: the title, one row per occurrence, the three
cells of each row, the context shown as text (an e-mail in angle brackets,
a shell line, a script that must not run) and the accented letters, for a
Latin-1 text and for a UTF-8 one (with characters outside Latin-1 in it).

usage: browser_table_test.py NEOCAND ARTEFACT_DIR
Exits 77 (skipped) with a message when no Chromium is found: set CHROMIUM
or put chromium on PATH (./test installs Debian's)."""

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
              "document title body dataset ran sim fim viu de 5").split()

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
# The UTF-8 text has curly quotes and a euro sign on its last line.
UTF8_LINE = "\u00c2ngela viu a \u201cciberconversa\u201d de Concei\u00e7\u00e3o, 5 \u20ac."
UTF8_TEXT = TEXT.replace("\u00c2ngela viu a ciberconversa de Concei\u00e7\u00e3o.", UTF8_LINE)
UTF8_ROWS = [(forms, name, UTF8_LINE if context.startswith("\u00c2ngela") else context)
             for forms, name, context in ROWS]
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
              "with scripts/install-deps test)")
        return SKIP
    failures = []

    def expect(ok, what):
        if not ok:
            failures.append(what)

    os.makedirs(artefacts, exist_ok=True)
    shots = []
    for encoding, text_bytes, rows, shot_name in (
            ("latin-1", TEXT.encode("latin-1"), ROWS, "table.png"),
            ("utf-8", UTF8_TEXT.encode("utf-8"), UTF8_ROWS, "table-utf8.png")):
        with tempfile.TemporaryDirectory() as work:
            text = os.path.join(work, "t.txt")
            with open(text, "wb") as f:
                f.write(text_bytes)
            with open(os.path.join(work, "d.txt"), "wb") as f:
                f.write("\n".join(DICTIONARY).encode(encoding) + b"\n")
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
            expect(table.title == TITLE, f"{encoding}: title {table.title!r}")
            expect(table.scripts == 0, f"{encoding}: a script element in the page")
            expect("data-ran" not in table.body_attrs, f"{encoding}: the text's script ran")
            expect(len(table.rows) == 1 + len(rows), f"{encoding}: {len(table.rows)} rows")
            if table.rows:
                expect(table.rows[0] == HEADER, f"{encoding}: header {table.rows[0]!r}")
            for got, want in zip(table.rows[1:], rows):
                expect(tuple(got) == want, f"{encoding}: row {got!r}, wanted {want!r}")
            shot = os.path.join(artefacts, shot_name)
            subprocess.run(chromium_command(chromium, profile + "-shot") +
                           ["--window-size=1040,212", "--hide-scrollbars", f"--screenshot={shot}",
                            url], capture_output=True, timeout=120)
            expect(os.path.exists(shot) and os.path.getsize(shot) > 0,
                   f"{encoding}: no screenshot")
            shots.append(shot)

    for f in failures:
        print("FAILED:", f)
    if not failures:
        print(f"tables checked in {chromium}; screenshots in {', '.join(shots)}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
