// The review page's pure functions, run by `node --test`.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const core = require("./review_core.js");

// Candidates as the page's data holds them: candidate, count, texts,
// sources, first and last date, forms, kind, near, contexts.
const DATA = {
  corpus: "c",
  texts: [["/a.txt", "a", "2024-01-01"]],
  candidates: [
    ["logar", 9, 3, 2, "2024-02-01", "2024-06-01", ["logar", "Logar"], "", "", []],
    ["192", 7, 1, 1, "2024-01-01", "2024-01-01", ["192"], "number", "", []],
    ["usuario", 7, 4, 3, "2023-12-01", "2024-05-01", ["usuario"], "typo", "usu\u00e1rio", []],
    ["-j", 5, 2, 1, "2024-03-01", "2024-03-01", ["-j"], "code", "", []],
    ["joana", 3, 1, 1, "2024-04-01", "2024-04-01", ["Joana"], "name", "", []],
    ["c\u00e9u-azul", 2, 2, 2, "2024-05-01", "2024-07-01", ["C\u00e9u-azul"], "", "", []],
    ["allow", 1, 1, 1, "2024-01-15", "2024-01-15", ["allow"], "foreign", "", []],
  ],
};

function names(m, rows) {
  return Array.from(rows, (i) => m.candidate[i]);
}

test("code point order, which is the order of the UTF-8 bytes", () => {
  const words = ["\u{1F600}", "\uFF21", "b", "a\u00e9", "ab", "a", "", "\u00e9", "A"];
  const utf8_order =
    words.slice().sort((x, y) => Buffer.compare(Buffer.from(x, "utf8"), Buffer.from(y, "utf8")));
  assert.deepEqual(words.slice().sort(core.compare_bytes), utf8_order);
  assert.deepEqual(
    utf8_order, ["", "A", "a", "ab", "a\u00e9", "b", "\u00e9", "\uFF21", "\u{1F600}"]);
});

test("filters, each alone and combined", () => {
  const m = core.make_model(DATA);
  const by_count = core.order(m, "count", true);
  const shown = (change) =>
    names(m, core.filter_rows(m, by_count, {...core.default_filter(), ...change}, new Map()).rows);
  const all_kinds = new Set(core.KINDS);
  const cases = [
    // The default hides numbers, code, foreign words and names.
    [{}, ["logar", "usuario", "c\u00e9u-azul"]],
    [{kinds: all_kinds}, ["logar", "192", "usuario", "-j", "joana", "c\u00e9u-azul", "allow"]],
    [{kinds: new Set(["name", "code"])}, ["-j", "joana"]],
    [{min_texts: 3}, ["logar", "usuario"]],
    [{min_sources: 2}, ["logar", "usuario", "c\u00e9u-azul"]],
    [{since: "2024-02-01"}, ["logar", "c\u00e9u-azul"]],
    // Searched in the candidate and its forms, without case or accents.
    [{query: "CEU"}, ["c\u00e9u-azul"]],
    [{query: "u-a"}, ["c\u00e9u-azul"]],
    [{query: "Jo", kinds: all_kinds}, ["joana"]],
    [{query: "zzz"}, []],
    [
      {kinds: all_kinds, min_sources: 2, since: "2024-01-01", query: "a"},
      ["logar", "c\u00e9u-azul"]
    ],
  ];
  for (const [change, want] of cases) assert.deepEqual(shown(change), want, JSON.stringify(change));
});

test("the count hidden by kind is of rows that pass the other filters", () => {
  const m = core.make_model(DATA);
  const rows = core.order(m, "count", true);
  const filter = core.default_filter();
  assert.equal(core.filter_rows(m, rows, filter, new Map()).hidden_by_kind, 4);
  filter.min_texts = 2;
  assert.equal(core.filter_rows(m, rows, filter, new Map()).hidden_by_kind, 1);
});

test("undecided only leaves out the decided rows", () => {
  const m = core.make_model(DATA);
  const decisions = new Map([["logar", {decision: "neologism", note: "", decided_at: ""}]]);
  const filter = {...core.default_filter(), undecided: true};
  const got = core.filter_rows(m, core.order(m, "count", true), filter, decisions);
  assert.deepEqual(names(m, got.rows), ["usuario", "c\u00e9u-azul"]);
});

test("each column sorts both ways, ties in the data's order", () => {
  const m = core.make_model(DATA);
  const cases = [
    ["count", true, ["logar", "192", "usuario", "-j", "joana", "c\u00e9u-azul", "allow"]],
    ["count", false, ["allow", "c\u00e9u-azul", "joana", "-j", "192", "usuario", "logar"]],
    ["texts", true, ["usuario", "logar", "-j", "c\u00e9u-azul", "192", "joana", "allow"]],
    ["sources", false, ["192", "-j", "joana", "allow", "logar", "c\u00e9u-azul", "usuario"]],
    ["first_date", false, ["usuario", "192", "allow", "logar", "-j", "joana", "c\u00e9u-azul"]],
    ["last_date", true, ["c\u00e9u-azul", "logar", "usuario", "joana", "-j", "allow", "192"]],
    ["candidate", false, ["-j", "192", "allow", "c\u00e9u-azul", "joana", "logar", "usuario"]],
    ["forms", false, ["-j", "192", "C\u00e9u-azul", "Joana", "allow", "logar", "usuario"]],
    ["kind", false, ["logar", "c\u00e9u-azul", "-j", "allow", "joana", "192", "usuario"]],
    ["near", true, ["usuario", "logar", "192", "-j", "joana", "c\u00e9u-azul", "allow"]],
  ];
  for (const [column, descending, want] of cases) {
    const rows = core.order(m, column, descending);
    const got = column === "forms" ? Array.from(rows, (i) => m.forms[i][0]) : names(m, rows);
    assert.deepEqual(got, want, `${column} ${descending ? "descending" : "ascending"}`);
  }
  assert.equal(
    core.order(m, "texts", true), core.order(m, "texts", true), "kept, not sorted again");
});

test("pages", () => {
  const rows = Array.from({length: 250}, (_, i) => i);
  assert.equal(core.page_count(250, 100), 3);
  assert.equal(core.page_count(0, 100), 1);
  assert.deepEqual(core.page_of(rows, 2, 100).rows, rows.slice(200));
  assert.equal(core.page_of(rows, 7, 100).page, 2);
  assert.equal(core.page_of(rows, -1, 100).page, 0);
  assert.deepEqual(core.page_of([], 3, 100), {page: 0, rows: []});
});

// Decisions as the page keeps them.
function decided(entries) {
  return new Map(entries.map(
    ([c, decision, note = "", at = "2025-01-02T03:04:05Z"]) =>
      [c,
       {decision, note, decided_at: at},
  ]));
}

test("the word lists: one candidate a line, in byte order", () => {
  const d = decided([
    ["\u00e9gua", "typo"],
    ["zebra", "neologism"],
    ["abc", "neologism"],
    ["\u00c1gua", "not-new"],
    ["b", "name"],
    ["a", "foreign"],
  ]);
  assert.equal(core.neologisms_file(d), "abc\nzebra\n");
  assert.equal(core.not_new_file(d), "a\nb\n\u00c1gua\n\u00e9gua\n");
  assert.equal(core.neologisms_file(new Map()), "");
});

test("decisions.tsv quotes as the summary does, and reads back", () => {
  const d = decided([
    ["logar", "neologism", 'from "log in"'],
    ["usuario", "typo", "tab\there", "2025-01-02T03:04:05Z"],
    ["joana", "name", "two\nlines\r\nand CR"],
    ["x", "not-new", ""],
  ]);
  const file = core.decisions_file(d);
  assert.equal(
    file,
    "candidate\tdecision\tnote\tdecided_at\n" +
      'joana\tname\t"two\nlines\r\nand CR"\t2025-01-02T03:04:05Z\n' +
      'logar\tneologism\t"from ""log in"""\t2025-01-02T03:04:05Z\n' +
      'usuario\ttypo\t"tab\there"\t2025-01-02T03:04:05Z\n' +
      "x\tnot-new\t\t2025-01-02T03:04:05Z\n",
  );
  const back = core.parse_decisions(file);
  assert.deepEqual(back.errors, []);
  assert.deepEqual(back.decisions, d);
  // CR LF line ends, a byte-order mark, no last line end, "not new".
  const crlf = "\ufeffcandidate\tdecision\tnote\tdecided_at\r\nx\tnot new\t\t\r\ny\ttypo\ta\rb\t";
  assert.deepEqual(core.parse_decisions(crlf), {
    decisions: decided([
      ["x", "not-new", "", ""],
      ["y", "typo", "a\rb", ""],
    ]),
    errors: [],
  });
});

test("a decisions.tsv's faults are told by line, the good lines kept", () => {
  const header = "candidate\tdecision\tnote\tdecided_at\n";
  const cases = [
    ["", ['line 1: not the header "candidate decision note decided_at"']],
    ["candidate\tdecision\n", ['line 1: not the header "candidate decision note decided_at"']],
    [header + "a\tmaybe\t\t\nb\ttypo\t\t\n", ['line 2: unknown decision "maybe"']],
    [header + "a\ttypo\n\ttypo\t\t\n", ["line 2: 2 fields instead of 4", "line 3: no candidate"]],
    [header + 'a\ttypo\t"two\nlines"\t\nb\ttypo\t\t\t\n', ["line 4: 5 fields instead of 4"]],
    [header + 'a\ttypo\t"open\t\n', ['line 2: a quoted field does not end']],
    [header + 'a\ttypo\t"q"x\t\n', ["line 2: text after a quoted field"]],
  ];
  for (const [text, errors] of cases) {
    assert.deepEqual(core.parse_decisions(text).errors, errors, JSON.stringify(text));
  }
  assert.deepEqual([...core.parse_decisions(cases[2][0]).decisions.keys()], ["b"]);
});

test("tsv fields", () => {
  const cases = [
    ["plain", "plain"],
    ["", ""],
    ['a"b', '"a""b"'],
    ["a\tb", '"a\tb"'],
    ["a\rb", '"a\rb"'],
    ["a\nb", '"a\nb"'],
    ["it's", "it's"],
  ];
  for (const [field, want] of cases) assert.equal(core.tsv_field(field), want, field);
  assert.equal(core.stamp(new Date(Date.UTC(2025, 0, 2, 3, 4, 5, 678))), "2025-01-02T03:04:05Z");
});

test("a column with characters past U+D7FF sorts in byte order too", () => {
  const m = core.make_model({
    corpus: "c",
    texts: [],
    candidates:
      ["\u{1F600}", "\uFF21", "z", "\u00e9"].map((c) => [c, 1, 1, 1, "", "", [c], "", "", []]),
  });
  assert.deepEqual(
    names(m, core.order(m, "candidate", false)), ["z", "\u00e9", "\uFF21", "\u{1F600}"]);
});

test("rows sorted by keys too large to pack with their number", () => {
  const keys = new Float64Array([2 ** 52, 5, 2 ** 52, 0]);
  assert.deepEqual(Array.from(core.sorted_rows(keys, true)), [0, 2, 1, 3]);
  assert.deepEqual(Array.from(core.sorted_rows(keys, false)), [3, 1, 0, 2]);
  assert.deepEqual(
    Array.from(core.sorted_rows(new Float64Array([3, 1, 3, 0]), true)), [0, 2, 1, 3]);
});
