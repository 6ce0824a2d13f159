// The review page's pure functions, run by `node --test`.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const core = require("./review_core.js");
const strings = require("./strings.js");

// A parse fault as the English page words it.
function worded(fault) {
  return strings.text("en", "error." + fault.key, fault);
}

// Families as the page's data holds them: head, count, texts, sources,
// first and last date, forms, kind, near, contexts, then members and
// formation, which these leave out (each is its head alone, with no
// formation).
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
    // The default shows only the empty kind and loans.
    [{}, ["logar", "c\u00e9u-azul"]],
    [{kinds: all_kinds}, ["logar", "192", "usuario", "-j", "joana", "c\u00e9u-azul", "allow"]],
    [{kinds: new Set(["name", "code"])}, ["-j", "joana"]],
    [{min_texts: 3, kinds: all_kinds}, ["logar", "usuario"]],
    [{min_sources: 2, kinds: all_kinds}, ["logar", "usuario", "c\u00e9u-azul"]],
    [{since: "2024-02-01", kinds: all_kinds}, ["logar", "-j", "joana", "c\u00e9u-azul"]],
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

test("sources: each with its families, a family passing on any of its contexts' sources", () => {
  // Texts of sources b, a and b again; a context of a text out of range
  // has no source.
  const data = {
    corpus: "c",
    texts: [["/1", "b", "2024-01-01"], ["/2", "a", "2024-01-01"], ["/3", "b", "2024-01-01"]],
    candidates: [
      [
        "x", 3, 3, 2, "2024-01-01", "2024-01-01", ["x"], "", "",
        [[0, 1, "", "x", ""], [1, 1, "", "x", ""], [2, 1, "", "x", ""]]
      ],
      ["y", 1, 1, 1, "2024-01-01", "2024-01-01", ["y"], "", "", [[2, 1, "", "y", ""]]],
      ["z", 1, 1, 1, "2024-01-01", "2024-01-01", ["z"], "", "", [[1, 1, "", "z", ""]]],
      ["w", 1, 1, 1, "2024-01-01", "2024-01-01", ["w"], "", "", [[7, 1, "", "w", ""]]],
      ["v", 1, 1, 1, "2024-01-01", "2024-01-01", ["v"], "", "", []],
    ],
  };
  const m = core.make_model(data);
  assert.deepEqual(m.source_names, ["a", "b"]);
  assert.deepEqual(m.row_sources, [[1, 0], [1], [0], [], []]);
  assert.deepEqual(core.families_per_source(m), [2, 2]);
  const shown = (sources) => names(
    m,
    core
      .filter_rows(m, core.order(m, "rank", false), {...core.default_filter(), sources}, new Map())
      .rows);
  const cases = [
    [null, ["x", "y", "z", "w", "v"]],
    [new Set([0]), ["x", "z"]],
    [new Set([1]), ["x", "y"]],
    [new Set([0, 1]), ["x", "y", "z"]],
    [new Set(), []],
  ];
  for (const [sources, want] of cases) assert.deepEqual(shown(sources), want, String(sources));
});

test("the date filter's field: YYYY-MM-DD of a real day, or empty", () => {
  const cases = [
    ["2025-03-01", "2025-03-01", true],
    [" 2025-03-01 ", "2025-03-01", true],
    ["2024-02-29", "2024-02-29", true],
    ["", "", true],
    ["   ", "", true],
    ["03/01/2025", "", false],
    ["2025-3-1", "", false],
    ["2025-03-01x", "", false],
    ["2023-02-29", "", false],
    ["2025-04-31", "", false],
    ["2025-00-10", "", false],
    ["2025-13-01", "", false],
    ["2025-01-00", "", false],
    ["\u0662\u0660\u0662\u0665-03-01", "", false],
  ];
  for (const [text, date, valid] of cases)
    assert.deepEqual(core.date_filter(text), {date, valid}, JSON.stringify(text));
});

test("the page's two tables: the same keys, the same places, nothing empty", () => {
  const {pt, en} = strings.TABLES;
  assert.deepEqual(Object.keys(pt).sort(), Object.keys(en).sort());
  const places = (v) => (v.match(/\{\w+\}/g) || []).sort();
  for (const key of Object.keys(en)) {
    assert.ok(pt[key] && en[key], key);
    assert.deepEqual(places(pt[key]), places(en[key]), key);
  }
  // Every kind, formation and decision is named in both.
  const ids = [
    ...core.KINDS.map((k) => "kind." + k),
    ...core.FORMATIONS.map((f) => "formation." + f),
    ...core.DECISIONS.map((d) => "decision." + d.id),
  ];
  for (const key of ids) assert.ok(key in pt && key in en, key);
  assert.equal(strings.format("{n} of {m} {x}", {n: 1, m: "2"}), "1 of 2 {x}");
  assert.equal(strings.text("pt", "kind.newer", undefined, "newer"), "newer");
  assert.equal(strings.text("xx", "kind.loan"), "empr\u00e9stimo");
});

test("the count hidden by kind is of rows that pass the other filters", () => {
  const m = core.make_model(DATA);
  const rows = core.order(m, "count", true);
  const filter = core.default_filter();
  assert.equal(core.filter_rows(m, rows, filter, new Map()).hidden_by_kind, 5);
  filter.min_texts = 2;
  assert.equal(core.filter_rows(m, rows, filter, new Map()).hidden_by_kind, 2);
});

test("undecided only leaves out the decided rows", () => {
  const m = core.make_model(DATA);
  const decisions = new Map([["logar", {decision: "neologism", note: "", decided_at: ""}]]);
  const filter = {...core.default_filter(), kinds: new Set(["", "typo"]), undecided: true};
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
    // Kinds in the order of KINDS, not of their names.
    ["kind", false, ["logar", "c\u00e9u-azul", "192", "-j", "allow", "joana", "usuario"]],
    ["kind", true, ["usuario", "joana", "allow", "-j", "192", "logar", "c\u00e9u-azul"]],
    ["rank", false, ["logar", "192", "usuario", "-j", "joana", "c\u00e9u-azul", "allow"]],
    ["rank", true, ["allow", "c\u00e9u-azul", "joana", "-j", "usuario", "192", "logar"]],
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
    ([c, decision, note = "", at = "2025-01-02T03:04:05Z", reviewer = ""]) =>
      [c,
       {decision, note, decided_at: at, reviewer},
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
  const m = core.make_model(DATA);
  assert.equal(core.neologisms_file(m, d), "abc\nzebra\n");
  assert.equal(core.not_new_file(m, d), "a\nb\n\u00c1gua\n\u00e9gua\n");
  assert.equal(core.neologisms_file(m, new Map()), "");
});

test("decisions.tsv quotes as the summary does, and reads back", () => {
  const d = decided([
    ["logar", "neologism", 'from "log in"'],
    ["usuario", "typo", "tab\there", "2025-01-02T03:04:05Z"],
    ["joana", "name", "two\nlines\r\nand CR"],
    ["x", "not-new", "", "2025-01-02T03:04:05Z", "Ana\tB"],
  ]);
  const file = core.decisions_file(d);
  assert.equal(
    file,
    "candidate\tdecision\tnote\tdecided_at\treviewer\n" +
      'joana\tname\t"two\nlines\r\nand CR"\t2025-01-02T03:04:05Z\t\n' +
      'logar\tneologism\t"from ""log in"""\t2025-01-02T03:04:05Z\t\n' +
      'usuario\ttypo\t"tab\there"\t2025-01-02T03:04:05Z\t\n' +
      'x\tnot-new\t\t2025-01-02T03:04:05Z\t"Ana\tB"\n',
  );
  const back = core.parse_decisions(file);
  assert.deepEqual(back.errors, []);
  assert.deepEqual(back.decisions, d);
  // CR LF line ends, a byte-order mark, no last line end, "not new", the
  // four columns of older pages (no reviewer).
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
    ["", ['line 1: not the header "candidate decision note decided_at reviewer"']],
    [
      "candidate\tdecision\n",
      ['line 1: not the header "candidate decision note decided_at reviewer"']
    ],
    [
      "candidate\tdecision\tnote\tdecided_at\treviewer\na\ttypo\t\t\n",
      ["line 2: 4 fields instead of 5"]
    ],
    [header + "a\tmaybe\t\t\nb\ttypo\t\t\n", ['line 2: unknown decision "maybe"']],
    [header + "a\ttypo\n\ttypo\t\t\n", ["line 2: 2 fields instead of 4", "line 3: no candidate"]],
    [header + 'a\ttypo\t"two\nlines"\t\nb\ttypo\t\t\t\n', ["line 4: 5 fields instead of 4"]],
    [header + 'a\ttypo\t"open\t\n', ['line 2: a quoted field does not end']],
    [header + 'a\ttypo\t"q"x\t\n', ["line 2: text after a quoted field"]],
  ];
  for (const [text, errors] of cases) {
    assert.deepEqual(core.parse_decisions(text).errors.map(worded), errors, JSON.stringify(text));
  }
  assert.deepEqual([...core.parse_decisions(cases[3][0]).decisions.keys()], ["b"]);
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

// Families with their members and formations, of the newer kinds too:
// criptografar and emoji are not among their own members; resetando is
// left out of its family's forms, so that only the members find it.
const FAMILIES = {
  corpus: "f",
  texts: [],
  candidates: [
    [
      "resetar", 9, 4, 3, "2024-01-01", "2024-06-01", ["resetar", "Resetada"], "", "", [],
      ["resetar", "resetando", "resetada"], "adaptation:reset+-ar"
    ],
    ["bullying", 8, 4, 2, "2024-01-01", "2024-06-01", ["bullying"], "loan", "", []],
    [
      "usuario", 7, 3, 3, "2024-01-01", "2024-06-01", ["usuario", "usuarios"], "typo",
      "usu\u00e1rio", [], ["usuario", "usuarios"]
    ],
    [
      "descomentar", 5, 3, 2, "2024-01-01", "2024-06-01", ["descomente"], "", "", [],
      ["descomente"], "prefix:des+comentar"
    ],
    [
      "criptografar", 4, 2, 2, "2024-01-01", "2024-06-01", ["criptografado", "criptografados"], "",
      "", [], ["criptografado", "criptografados"]
    ],
    [
      "pega-tudo", 3, 2, 1, "2024-01-01", "2024-06-01", ["pega-tudo"], "", "", [], [],
      "compound:pega+tudo"
    ],
    ["emoji", 3, 1, 1, "2024-01-01", "2024-06-01", ["emojis"], "inflection", "", [], ["emojis"]],
    ["isn", 2, 1, 1, "2024-01-01", "2024-06-01", ["isn"], "foreign", "", []],
    ["ahhh", 2, 1, 1, "2024-01-01", "2024-06-01", ["ahhh"], "fragment", "", []],
    [
      "ac\u00e7\u00e3o", 2, 1, 1, "2024-01-01", "2024-06-01", ["ac\u00e7\u00e3o"], "variant",
      "a\u00e7\u00e3o", []
    ],
    [
      "modularizavel", 1, 1, 1, "2024-01-01", "2024-06-01", ["modularizável"], "", "", [], [],
      "suffix:modular+-izável"
    ],
    ["zorp", 1, 1, 1, "2024-01-01", "2024-06-01", ["zorp"], "", "", [], [], "blend:zo+rp"],
  ],
};

test("formation types", () => {
  const cases = [
    ["prefix:des+comentar", "prefix"],
    ["suffix:bufer+-iza\u00e7\u00e3o", "suffix"],
    ["compound:pega+tudo", "compound"],
    ["adaptation:reset+-ar", "adaptation"],
    ["", ""],
    ["odd", "odd"],
  ];
  for (const [formation, want] of cases) assert.equal(core.formation_type(formation), want);
});

test("a family's members, and the row of a head or a member", () => {
  const m = core.make_model(FAMILIES);
  assert.equal(m.size, 12);
  assert.equal(m.candidates, 16);
  assert.deepEqual(core.members_of(m, 0), ["resetar", "resetando", "resetada"]);
  assert.deepEqual(core.members_of(m, 1), ["bullying"], "the head alone when left out");
  assert.deepEqual(core.members_of(m, 5), ["pega-tudo"], "and when given as []");
  assert.deepEqual(m.formation.slice(0, 3), ["adaptation:reset+-ar", "", ""]);
  const cases = [
    ["resetar", 0],
    ["resetada", 0],
    ["criptografar", 4],
    ["criptografados", 4],
    ["emoji", 6],
    ["emojis", 6],
    ["bullying", 1],
    ["reset", undefined],
    ["", undefined],
  ];
  for (const [c, want] of cases) assert.equal(core.row_of(m, c), want, c);
  assert.deepEqual(m.formation_names, [...core.FORMATIONS, "blend"]);
});

test("the default shows the empty kind and loans; search finds a family by a member", () => {
  const m = core.make_model(FAMILIES);
  const ordered = core.order(m, "rank", false);
  const shown = (change) => {
    const got = core.filter_rows(m, ordered, {...core.default_filter(), ...change}, new Map());
    return [names(m, got.rows), got.hidden_by_kind];
  };
  const cases = [
    [
      {},
      [
        [
          "resetar", "bullying", "descomentar", "criptografar", "pega-tudo", "modularizavel", "zorp"
        ],
        5
      ]
    ],
    [{query: "resetando"}, [["resetar"], 0]],
    [{query: "RESETADA"}, [["resetar"], 0]],
    [{query: "criptografados"}, [["criptografar"], 0]],
    // A member of a hidden family: counted as hidden by kind.
    [{query: "usuarios"}, [[], 1]],
    [{query: "usuarios", kinds: new Set(["typo"])}, [["usuario"], 0]],
    [{query: "emojis", kinds: new Set(core.KINDS)}, [["emoji"], 0]],
  ];
  for (const [change, want] of cases) assert.deepEqual(shown(change), want, JSON.stringify(change));
});

test("the formation filter, alone and with the kinds", () => {
  const m = core.make_model(FAMILIES);
  const ordered = core.order(m, "rank", false);
  const all = new Set(core.KINDS);
  const shown = (formations, kinds = all) => names(
    m, core.filter_rows(m, ordered, {...core.default_filter(), kinds, formations}, new Map()).rows);
  const cases = [
    [["prefix"], ["descomentar"]],
    [["suffix", "compound"], ["pega-tudo", "modularizavel"]],
    [["adaptation"], ["resetar"]],
    [["blend"], ["zorp"]],
    [[""], ["bullying", "usuario", "criptografar", "emoji", "isn", "ahhh", "ac\u00e7\u00e3o"]],
    [[], []],
  ];
  for (const [formations, want] of cases)
    assert.deepEqual(shown(new Set(formations)), want, formations.join(","));
  assert.deepEqual(shown(new Set([""]), new Set(core.SHOWN_KINDS)), ["bullying", "criptografar"]);
  assert.equal(shown(null).length, 12, "null: every formation");
});

test("sorted by formation and by kind, in KINDS order", () => {
  const m = core.make_model(FAMILIES);
  assert.deepEqual(
    names(m, core.order(m, "formation", false)).slice(-5),
    ["resetar", "zorp", "pega-tudo", "descomentar", "modularizavel"]);
  assert.deepEqual(names(m, core.order(m, "kind", false)), [
    "resetar",
    "descomentar",
    "criptografar",
    "pega-tudo",
    "modularizavel",
    "zorp",
    "ahhh",
    "isn",
    "bullying",
    "emoji",
    "ac\u00e7\u00e3o",
    "usuario",
  ]);
});

test("the decision a family shows: its head's, else its first member's", () => {
  const m = core.make_model(FAMILIES);
  const r = core.row_of(m, "resetar");
  const cases = [
    [[], undefined],
    [[["resetar", "neologism"]], "resetar"],
    [[["resetada", "typo"]], "resetada"],
    [[["resetada", "typo"], ["resetando", "name"]], "resetando"],
    [[["resetada", "typo"], ["resetar", "neologism"]], "resetar"],
    [[["reset", "foreign"]], undefined],
  ];
  for (const [entries, want] of cases) {
    const got = core.family_decision(m, r, decided(entries));
    assert.equal(got && got.key, want, JSON.stringify(entries));
  }
  // A head that is not a member of its own family.
  assert.equal(
    core.family_decision(m, 4, decided([["criptografados", "neologism"]])).key, "criptografados");
});

test("a decision is kept under the head, and none left under the members", () => {
  const m = core.make_model(FAMILIES);
  const d = decided([["resetada", "typo"], ["resetando", "name"], ["zebra", "neologism"]]);
  const neologism = {decision: "neologism", note: "n", decided_at: "2025-01-01T00:00:00Z"};
  core.decide(m, 0, d, neologism);
  assert.deepEqual([...d.keys()], ["zebra", "resetar"]);
  assert.equal(d.get("resetar"), neologism);
  core.decide(m, 0, d, undefined);
  assert.deepEqual([...d.keys()], ["zebra"]);
  assert.deepEqual(core.count_decided(m, d), {rows: 0, elsewhere: 1});
});

test("the exports: one line per family under its head, the word lists with its members", () => {
  const m = core.make_model(FAMILIES);
  const d = decided([
    ["resetada", "neologism"],                            // a member, from an older page
    ["criptografados", "not-new"],                        // shadowed by the first member's, which
    ["criptografado", "typo"],                            // shows: the head is no member
    ["emojis", "not-new", "plural"], ["usuario", "typo"], // a head
    ["usuarios", "name"],                                 // shadowed by its head's
    ["zzz-fora", "neologism"],                            // on no row: kept as it is
  ]);
  assert.deepEqual(core.count_decided(m, d), {rows: 4, elsewhere: 1});
  assert.equal(core.neologisms_file(m, d), "resetada\nresetando\nresetar\nzzz-fora\n");
  assert.equal(
    core.not_new_file(m, d),
    "criptografado\ncriptografados\ncriptografar\nemoji\nemojis\nusuario\nusuarios\n");
  assert.equal(
    core.decisions_file(core.family_decisions(m, d)),
    "candidate\tdecision\tnote\tdecided_at\treviewer\n" +
      "criptografar\ttypo\t\t2025-01-02T03:04:05Z\t\n" +
      "emoji\tnot-new\tplural\t2025-01-02T03:04:05Z\t\n" +
      "resetar\tneologism\t\t2025-01-02T03:04:05Z\t\n" +
      "usuario\ttypo\t\t2025-01-02T03:04:05Z\t\n" +
      "zzz-fora\tneologism\t\t2025-01-02T03:04:05Z\t\n");
  // What the page keeps is left as it was.
  assert.equal(d.size, 7);
});

test("the record's decisions: agreed, disputed, the page's own on top", () => {
  const data = {
    corpus: "c",
    texts: [],
    candidates: [
      [
        "live", 3, 3, 3, "2025-01-10", "2025-03-15", ["live"], "", "", [], [], "",
        [
          ["ana", "neologism", "", "2026-03-01T10:00:00Z"],
          ["beto", "neologism", "ok", "2026-03-01T11:00:00Z"]
        ]
      ],
      [
        "resetar", 2, 2, 2, "2025-01-10", "2025-02-03", ["resetou", "resetando"], "", "", [],
        ["resetando", "resetou"], "",
        [
          ["ana", "neologism", "", "2026-03-01T10:00:00Z"],
          ["beto", "not-new", "", "2026-03-01T11:00:00Z"]
        ]
      ],
      ["app", 2, 2, 2, "2025-02-03", "2025-03-15", ["app"], "", "", []],
    ],
  };
  const m = core.make_model(data);
  const none = new Map();
  assert.equal(core.row_decisions(m, 0, none).decision, "neologism");
  assert.equal(core.row_decisions(m, 0, none).local, false);
  assert.equal(core.row_decisions(m, 1, none).decision, "disputed");
  assert.deepEqual(core.row_decisions(m, 2, none), {decision: undefined, each: [], local: false});
  // beto decides resetar a neologism on this page: agreed, not yet in the
  // record; the same decision as the record's is no news.
  const mine = decided([
    ["resetou", "neologism", "", "2026-03-02T10:00:00Z", "beto"],
    ["live", "neologism", "ok", "2026-03-01T11:00:00Z", "beto"]
  ]);
  const r = core.row_decisions(m, 1, mine);
  assert.equal(r.decision, "neologism");
  assert.deepEqual(
    r.each.map((e) => [e.reviewer, e.decision, e.local]),
    [["ana", "neologism", false], ["beto", "neologism", true]]);
  assert.equal(core.row_decisions(m, 0, mine).local, false);
  // A new reviewer on an undecided family.
  const carla = decided([["app", "typo", "", "2026-03-02T10:00:00Z", "carla"]]);
  assert.equal(core.row_decisions(m, 2, carla).decision, "typo");
  assert.equal(core.row_decisions(m, 2, carla).local, true);
  // Families decided in the record are hidden until asked for, and
  // "undecided only" leaves out those decided here too.
  const all = core.order(m, "rank", false);
  const filter = {...core.default_filter(), kinds: new Set([""])};
  assert.deepEqual(
    core.filter_rows(m, all, filter, none), {rows: [2], hidden_by_kind: 0, hidden_recorded: 2});
  assert.deepEqual(core.filter_rows(m, all, {...filter, recorded: true}, none).rows, [0, 1, 2]);
  assert.deepEqual(
    core.filter_rows(m, all, {...filter, recorded: true, undecided: true}, carla).rows, []);
  assert.deepEqual(core.count_decided(m, carla), {rows: 3, elsewhere: 0});
});
