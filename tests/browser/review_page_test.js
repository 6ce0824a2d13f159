// The review page as the C++ writer makes it (review_page_fixture), in
// headless Chromium driven by puppeteer-core: rows of word families,
// filters, sorting, paging, contexts, decisions by click and by key,
// decisions of older pages under members, reload, the exports' bytes, an
// import, hostile contexts shown as text, and no request but the page;
// with NEOCAND, decisions exported, recorded by neocand --decisions and
// shown by the next page from the record.
//
// usage: node review_page_test.js FIXTURE ARTEFACT_DIR [NEOCAND]
// Exits 77 (skipped) with a message when Chromium or puppeteer-core is
// missing: set CHROMIUM or put chromium on PATH, and run `npm ci` here.
"use strict";

const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const {execFileSync} = require("node:child_process");

const SKIP = 77;
const [fixture, artefacts, neocand] = process.argv.slice(2);
if (!fixture || !artefacts) {
  console.error("usage: node review_page_test.js FIXTURE ARTEFACT_DIR");
  process.exit(2);
}

const {find_chromium, launch_args} = require("./chromium.js");
const chromium = find_chromium();
if (!chromium) {
  console.log("SKIPPED: no Chromium found (set CHROMIUM, or install Debian's chromium)");
  process.exit(SKIP);
}
let puppeteer;
try {
  puppeteer = require("puppeteer-core");
} catch {
  console.log(`SKIPPED: puppeteer-core is not installed (run npm ci in ${__dirname})`);
  process.exit(SKIP);
}

const test = require("node:test");
const assert = require("node:assert/strict");

const work = fs.mkdtempSync(path.join(os.tmpdir(), "neocand-review-"));
const small = path.join(work, "small.html");
const paged = path.join(work, "paged.html");
execFileSync(fixture, [small]);
execFileSync(fixture, [paged, "400"]);
// The page of the same 400 families made with a limit of 150.
const limited = path.join(work, "limited.html");
execFileSync(fixture, [limited, "400", "150"]);

// What the page's data holds, read here without a browser.
function page_data(file) {
  const html = fs.readFileSync(file, "utf8");
  const json = html.match(/<script type="application\/json" id="review-data">([^<]*)<\/script>/);
  return JSON.parse(json[1]);
}

// The decisions' times, fixed so that the exports' bytes are known.
const NOW = Date.UTC(2025, 0, 2, 3, 4, 5, 600);
const STAMP = "2025-01-02T03:04:05Z";

let browser;
const download_dir = path.join(work, "downloads");
const downloads = new Map(); // id -> { name, done }

test.before(async () => {
  browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    userDataDir: path.join(work, "profile"),
    args: launch_args(),
  });
  // Downloads are the browser's: each is saved under its id, and the
  // events say its name and when it is complete.
  fs.mkdirSync(download_dir);
  const cdp = await browser.target().createCDPSession();
  await cdp.send("Browser.setDownloadBehavior", {
    behavior: "allowAndName",
    downloadPath: download_dir,
    eventsEnabled: true,
  });
  cdp.on("Browser.downloadWillBegin", (e) => downloads.set(e.guid, {name: e.suggestedFilename}));
  cdp.on("Browser.downloadProgress", (e) => {
    const d = downloads.get(e.guid);
    if (d && e.state === "completed") d.done = true;
  });
});

test.after(async () => {
  if (browser) await browser.close();
  fs.rmSync(work, {recursive: true, force: true});
});

// Ends the running test at the first script error of one of its tabs
// (set by page_test): a broken page never draws what the test waits for.
let script_failed = null;
// Why a tab of the page drew no rows, once one has not.
let undrawn = null;

// A test of the page: it fails at once on a script or console error of any
// of its tabs, and within a minute whatever happens; every wait of a tab
// gives up after a few seconds (open).
function page_test(name, body) {
  test(name, {timeout: 60000}, async () => {
    const failed = new Promise((_, reject) => {
      script_failed = reject;
    });
    try {
      await Promise.race([body(), failed]);
    } finally {
      script_failed = null;
    }
  });
}

// The key under which the page keeps its language.
const LANGUAGE_KEY = "neocand-review-language";

// A tab on `file`, with empty storage unless asked to keep it, its
// requests and errors watched. Every session checks at its end that nothing but the
// page was requested and that no script failed. The page is in `language`
// (null: the page's own default, Portuguese); most tests read it in English.
async function open(file, {keep_storage = false, language = "en"} = {}) {
  const page = await browser.newPage();
  page.setDefaultTimeout(5000);
  page.setDefaultNavigationTimeout(10000);
  await page.setViewport({width: 1280, height: 800});
  const s = {page, url: "file://" + file, requests: [], errors: []};
  // The test that opened the tab, not one that runs later.
  const fail = script_failed;
  const error = (message) => {
    s.errors.push(message);
    if (fail) fail(new Error(`script error on ${path.basename(file)}: ${message}`));
  };
  page.on("request", (r) => s.requests.push(r.url()));
  page.on("pageerror", (e) => error(e.message));
  page.on("console", (m) => {
    if (m.type() === "error") error(m.text());
  });
  page.on("dialog", (d) => d.accept());
  await page.evaluateOnNewDocument((now) => {
    const RealDate = Date;
    globalThis.Date = class extends RealDate {
      constructor(...a) {
        super(...(a.length ? a : [now]));
      }
      static now() {
        return now;
      }
    };
    window.violations = [];
    document.addEventListener(
      "securitypolicyviolation", (e) => window.violations.push(e.violatedDirective));
  }, NOW);
  assert.ok(!undrawn, `an earlier tab drew no rows: ${undrawn}`);
  try {
    await page.goto(s.url);
    if (!keep_storage) {
      await page.evaluate((key, language) => {
        localStorage.clear();
        if (language) localStorage.setItem(key, language);
      }, LANGUAGE_KEY, language);
      await reload(s);
    }
    await page.waitForSelector("#rows tr.row");
  } catch (e) {
    // A page that draws no rows will not draw them for the next tests
    // either: they fail at once.
    undrawn = e.message;
    throw e;
  }
  return s;
}

async function reload(s) {
  await s.page.reload();
  await s.page.waitForSelector("#rows tr.row");
}

async function close(s) {
  const violations = await s.page.evaluate(() => window.violations);
  await s.page.close();
  assert.deepEqual(violations, [], "no Content-Security-Policy violation");
  assert.deepEqual(s.errors, [], "no script error");
  // data: URLs never leave the browser: Chromium's own date field draws
  // its calendar icon from one.
  const fetched = s.requests.filter((url) => !url.startsWith("data:"));
  assert.deepEqual([...new Set(fetched)], [s.url], "no request but the page");
}

// The columns of a row.
const FAMILY = 7;
const DECISION = 12;

function shown(s, column = FAMILY) {
  return s.page.$$eval(
    "#rows tr.row", (rows, c) => rows.map((r) => r.cells[c].textContent), column);
}

// The family of the current row.
function current(s) {
  return s.page.$eval("tr.current", (r, c) => r.cells[c].textContent, FAMILY);
}

function status(s) {
  return s.page.$eval("#status", (e) => e.textContent);
}

async function set_value(s, selector, value) {
  await s.page.$eval(
    selector,
    (e, v) => {
      e.value = v;
      e.dispatchEvent(new Event("input", {bubbles: true}));
    },
    value,
  );
}

// Types into an emptied field, as a person would.
async function fill(s, selector, text) {
  await s.page.$eval(selector, (e) => {
    e.value = "";
  });
  await s.page.type(selector, text);
}

async function kind(s, name) {
  await s.page.click(`#kinds input[data-kind="${name}"]`);
}

async function formation(s, name) {
  await s.page.click(`#formations input[data-formation="${name}"]`);
}

function boxes(s, id) {
  return s.page.$eval(id, (e) => e.textContent.trim().replace(/\s+/g, " "));
}

// Clicks an export button and gives the downloaded file's bytes.
async function exported(s, button, name) {
  const before = downloads.size;
  await s.page.click(button);
  const deadline = Date.now() + 10000;
  for (;;) {
    const d = [...downloads.entries()][before];
    if (d && d[1].done) {
      assert.equal(d[1].name, name);
      return fs.readFileSync(path.join(download_dir, d[0]));
    }
    assert.ok(Date.now() < deadline, `no download of ${name}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// The default view: the families of empty kind and the loans, in the
// data's order (by sources, then texts, then count: ciberconversa, in two
// texts, before criptografar, in one but more often).
const DEFAULT = [
  "logar", "bullying", "descadastrar", "ciberconversa", "criptografar", "pega-tudo",
  "caf\u00e9zinho", "tuitar"
];

page_test("the first screen: families in the data's order, the hidden kinds counted", async () => {
  const s = await open(small);
  assert.equal(await s.page.title(), 'Review: amostra "<b>"');
  assert.equal(await s.page.$eval("h1", (e) => e.textContent), 'Review of amostra "<b>"');
  assert.equal(
    await status(s),
    "16 families of 21 candidates \u00b7 8 shown \u00b7 8 hidden by kind \u00b7 0 decided");
  // A loan family is shown, a typo family (usuario) is not.
  assert.deepEqual(await shown(s), DEFAULT);
  assert.deepEqual(await shown(s, 1), ["2", "4", "5", "6", "10", "12", "15", "16"]);
  const first = await s.page.$eval("#rows tr.row", (r) => [...r.cells].map((c) => c.textContent));
  assert.deepEqual(first, [
    "\u25B8", "2", "12", "3", "3", "2024-01-10", "2024-06-20", "logar", "logar, Logar, logado",
    "adaptation:log+-ar", "", "", ""
  ]);
  assert.deepEqual(await shown(s, 10), ["", "loan", "", "", "", "", "", ""]);
  assert.equal(
    await boxes(s, "#kinds"),
    "Kinds shown none (7) number (1) code (1) fragment (1) foreign (1) loan (1) name (1) " +
      "inflection (1) variant (1) typo (1)");
  assert.equal(
    await boxes(s, "#formations"),
    "Formations shown prefix (2) suffix (1) compound (1) adaptation (1) none (11)");
  assert.match(
    await s.page.$eval("#help", (e) => e.textContent), /by spread: used in more sources/);
  await close(s);
});

page_test("a hidden kind is one click away, with its count", async () => {
  const s = await open(small);
  assert.match(await boxes(s, "#kinds"), / typo \(1\)$/);
  await kind(s, "typo");
  assert.deepEqual(await shown(s), [
    "logar", "usuario", "bullying", "descadastrar", "ciberconversa", "criptografar", "pega-tudo",
    "caf\u00e9zinho", "tuitar"
  ]);
  const usuario =
    await s.page.$$eval("#rows tr.row", (r) => [...r[1].cells].map((c) => c.textContent));
  assert.deepEqual(
    usuario.slice(FAMILY, DECISION), ["usuario", "usuario, usuarios", "", "typo", "usu\u00e1rio"]);
  assert.match(await status(s), / 9 shown \u00b7 7 hidden by kind /);
  await close(s);
});

page_test("filters, each alone and combined", async () => {
  const s = await open(small);
  const cases = [
    [
      "a kind shown", () => kind(s, "name"),
      [
        "logar", "bullying", "descadastrar", "ciberconversa", "joana", "criptografar", "pega-tudo",
        "caf\u00e9zinho", "tuitar"
      ]
    ],
    ["a kind hidden", () => kind(s, ""), ["bullying"]],
    [
      "texts", () => fill(s, "#min-texts", "2"),
      ["logar", "bullying", "descadastrar", "ciberconversa"]
    ],
    ["sources", () => fill(s, "#min-sources", "2"), ["logar", "bullying", "descadastrar"]],
    [
      "new since", () => set_value(s, "#since", "2024-03-01"),
      ["descadastrar", "ciberconversa", "criptografar", "pega-tudo", "caf\u00e9zinho", "tuitar"]
    ],
    ["search in forms, any case", () => s.page.type("#query", "CRIPTO"), ["criptografar"]],
    ["search without accents", () => s.page.type("#query", "cafe"), ["caf\u00e9zinho"]],
    ["search with nothing found", () => s.page.type("#query", "xyz"), []],
    // A member finds its family, under its head.
    ["search for a member", () => s.page.type("#query", "logando"), ["logar"]],
    ["search for another", () => s.page.type("#query", "descadastrado"), ["descadastrar"]],
    [
      "one formation type",
      async () => {
        for (const f of ["suffix", "compound", "adaptation", ""]) await formation(s, f);
      },
      ["descadastrar", "ciberconversa"],
    ],
    [
      "no formation hidden", () => formation(s, ""),
      ["logar", "descadastrar", "ciberconversa", "pega-tudo", "caf\u00e9zinho"]
    ],
    [
      "combined",
      async () => {
        for (const k of ["number", "code", "foreign", "name"]) await kind(s, k);
        await set_value(s, "#since", "2024-03-01");
        await fill(s, "#min-texts", "2");
      },
      ["descadastrar", "ciberconversa"],
    ],
  ];
  for (const [what, act, want] of cases) {
    await reload(s);
    await act();
    assert.deepEqual(await shown(s), want, what);
  }
  assert.match(await status(s), / 2 shown \u00b7 0 hidden by kind /);
  await reload(s);
  await fill(s, "#min-texts", "2");
  assert.match(await status(s), / 4 shown \u00b7 2 hidden by kind /);
  // A member of a hidden family is counted as hidden.
  await reload(s);
  await s.page.type("#query", "usuarios");
  assert.match(await status(s), / 0 shown \u00b7 1 hidden by kind /);
  await close(s);
});

page_test("a click on a column sorts by it, a second the other way", async () => {
  const s = await open(small);
  const by_candidate = [
    "bullying", "caf\u00e9zinho", "ciberconversa", "criptografar", "descadastrar", "logar",
    "pega-tudo", "tuitar"
  ];
  await s.page.click('th button[data-sort="candidate"]');
  assert.deepEqual(await shown(s), by_candidate);
  assert.equal(
    await s.page.$eval('th:has(button[data-sort="candidate"])', (e) => e.getAttribute("aria-sort")),
    "ascending");
  await s.page.click('th button[data-sort="candidate"]');
  assert.deepEqual(await shown(s), by_candidate.slice().reverse());
  // Dates sort the latest first; ties stay in the data's order.
  await s.page.click('th button[data-sort="first_date"]');
  assert.deepEqual(await shown(s), [
    "criptografar", "tuitar", "descadastrar", "ciberconversa", "pega-tudo", "caf\u00e9zinho",
    "logar", "bullying"
  ]);
  // A filter keeps the order.
  await s.page.type("#query", "c");
  assert.deepEqual(
    await shown(s), ["criptografar", "descadastrar", "ciberconversa", "caf\u00e9zinho"]);
  // By count, then back to the data's order.
  await s.page.$eval("#query", (e) => (e.value = ""));
  await set_value(s, "#query", "");
  await s.page.click('th button[data-sort="count"]');
  assert.deepEqual((await shown(s)).slice(3, 5), ["criptografar", "ciberconversa"]);
  await s.page.click('th button[data-sort="rank"]');
  assert.deepEqual(await shown(s), DEFAULT);
  await close(s);
});

page_test("a hundred rows a page, by the buttons and by the keys", async () => {
  const data = page_data(paged);
  const visible = data.candidates.filter((c) => c[7] === "" || c[7] === "loan").map((c) => c[0]);
  assert.ok(visible.length > 200 && visible.length <= 300, `${visible.length} rows`);
  const s = await open(paged);
  const pages = Math.ceil(visible.length / 100);
  const page_text = () => s.page.$eval("#page", (e) => e.textContent);
  const rows_in_dom = () => s.page.$$eval("tr", (r) => r.length);
  assert.deepEqual(await shown(s), visible.slice(0, 100));
  assert.equal(await page_text(), `Page 1 of ${pages}`);
  await s.page.click("#next-page");
  assert.deepEqual(await shown(s), visible.slice(100, 200));
  assert.equal(await page_text(), `Page 2 of ${pages}`);
  await s.page.click("#last-page");
  assert.deepEqual(await shown(s), visible.slice(200));
  assert.ok(await s.page.$eval("#next-page", (b) => b.disabled));
  await s.page.keyboard.press("[");
  assert.equal(await page_text(), `Page 2 of ${pages}`);
  await s.page.click("#first-page");
  // j past the last row of a page goes on to the next one, k comes back.
  for (let k = 0; k < 100; ++k) await s.page.keyboard.press("j");
  assert.equal(await page_text(), `Page 2 of ${pages}`);
  assert.equal(await current(s), visible[100]);
  await s.page.keyboard.press("k");
  assert.equal(await current(s), visible[99]);
  assert.equal(await page_text(), `Page 1 of ${pages}`);
  assert.ok((await rows_in_dom()) <= 101, "one page of rows and the header");
  await close(s);
});

page_test("a page of the first families says above the table how many it leaves out", async () => {
  const data = page_data(limited);
  assert.equal(data.candidates.length, 150);
  assert.equal(data.left_out, 250);
  // The first 150 of the whole corpus's, in its order.
  assert.deepEqual(data.candidates, page_data(paged).candidates.slice(0, 150));
  const left_out = (s) => s.page.$eval(
    "#left-out", (e) => (e.hidden ? null : [e.textContent, e.closest("header") !== null]));
  const s = await open(limited);
  assert.deepEqual(
    await left_out(s),
    ["250 families not on this page (the corpus summary lists every one)", true]);
  // The counts are the page's: the families shown and hidden by kind add
  // up to its 150, as the kinds' boxes do.
  const candidates =
    data.candidates.reduce((n, c) => n + (c[10] && c[10].length ? c[10].length : 1), 0);
  const visible = data.candidates.filter((c) => c[7] === "" || c[7] === "loan").length;
  assert.equal(
    await status(s),
    `On this page: 150 families of ${candidates} candidates \u00b7 ${visible} shown \u00b7 ` +
      `${150 - visible} hidden by kind \u00b7 0 decided`);
  const per_kind =
    (await boxes(s, "#kinds")).match(/\((\d+)\)/g).map((x) => Number(x.slice(1, -1)));
  assert.equal(per_kind.reduce((a, b) => a + b, 0), 150);
  await close(s);
  // A page that leaves nothing out says nothing of it.
  const whole = await open(paged);
  assert.equal(await left_out(whole), null);
  assert.match(await status(whole), /^400 families of /);
  await close(whole);
});

page_test("a row opens to its contexts, by click and by key", async () => {
  const s = await open(small);
  const contexts = () => s.page.$$eval(
    "tr.contexts table tr",
    (rows) => rows.map(
      (r) => [...r.cells].map((c) => c.textContent).concat(r.querySelector("mark").textContent)),
  );
  const members = () => s.page.$$eval("tr.contexts p.members", (p) => p.map((e) => e.textContent));
  await s.page.click("#rows tr.row td.open button");
  assert.deepEqual(await members(), ["Members: logar, logado, logando"]);
  assert.deepEqual(await contexts(), [
    [
      "jornal-a", "2024-01-10", "/corpus/jornal-a/2024-01-10.txt:7",
      "Para logar no sistema, digite a senha.", "logar"
    ],
    [
      "jornal-b", "2024-03-05", "/corpus/jornal-b/2024-03-05.txt:12", "Logar como administrador.",
      "Logar"
    ],
    [
      "revista", "2024-06-20", "/corpus/revista/2024-06-20.txt:40", "basta logar outra vez", "logar"
    ],
  ]);
  await s.page.click("#rows tr.row td.open button");
  assert.deepEqual(await contexts(), []);
  await s.page.keyboard.press("j");
  await s.page.keyboard.press("o");
  // A family of one member lists none.
  assert.deepEqual(await members(), []);
  assert.deepEqual(await contexts(), [[
                     "jornal-a", "2024-01-10", "/corpus/jornal-a/2024-01-10.txt:15",
                     "casos de bullying nas escolas", "bullying"
                   ]]);
  await s.page.keyboard.press("Enter");
  assert.deepEqual(await contexts(), []);
  await close(s);
});

page_test("decisions by click and by key, with a note, kept across a reload", async () => {
  const s = await open(small);
  const decisions = () => shown(s, DECISION);
  // A click on a row makes it current; a button decides it.
  await s.page.click("#rows tr.row:nth-child(2) td.candidate");
  await s.page.click('#decision-buttons button[data-decision="typo"]');
  await s.page.keyboard.press("j");
  await s.page.keyboard.press("n");
  await s.page.keyboard.press("e");
  await s.page.keyboard.type('sem "cadastro" antes');
  await s.page.keyboard.press("Enter");
  await s.page.keyboard.press("j");
  await s.page.keyboard.press("x");
  await s.page.keyboard.press("u");
  await s.page.keyboard.press("j");
  await s.page.keyboard.press("p");
  await s.page.keyboard.press("j");
  await s.page.keyboard.press("f");
  const want = ["", "typo", 'neologismsem "cadastro" antes', "", "name", "foreign", "", ""];
  assert.deepEqual(await decisions(), want);
  assert.match(await status(s), / 4 decided$/);
  await reload(s);
  assert.deepEqual(await decisions(), want);
  assert.match(await status(s), / 4 decided$/);
  // Undecided only, and deciding there takes the row out of the list.
  await s.page.click("#undecided");
  assert.deepEqual(await shown(s), ["logar", "ciberconversa", "caf\u00e9zinho", "tuitar"]);
  await s.page.click("#rows tr.row:nth-child(2) td.candidate");
  await s.page.keyboard.press("n");
  assert.deepEqual(await shown(s), ["logar", "caf\u00e9zinho", "tuitar"]);
  assert.equal(await current(s), "caf\u00e9zinho");
  await close(s);
});

page_test("a decision kept under a member, by an older page, is its family's", async () => {
  const s = await open(small);
  // What a page whose rows were candidates kept: logando and descadastrado
  // decided, and criptografado (of a family whose head is no member).
  await s.page.evaluate(
    (key, text) => localStorage.setItem(key, text), 'neocand-review:amostra "<b>"',
    "candidate\tdecision\tnote\tdecided_at\n" +
      "criptografado\tnot-new\t\t2024-12-01T00:00:00Z\n" +
      "descadastrado\tneologism\tvelho\t2024-12-01T00:00:00Z\n" +
      "logando\tneologism\t\t2024-12-01T00:00:00Z\n");
  await reload(s);
  assert.deepEqual(
    await shown(s, DECISION), ["neologism", "", "neologismvelho", "", "not new", "", "", ""]);
  assert.match(await status(s), / 3 decided$/);
  await s.page.click("#undecided");
  assert.deepEqual(
    await shown(s), ["bullying", "ciberconversa", "pega-tudo", "caf\u00e9zinho", "tuitar"]);
  await s.page.click("#undecided");
  // The exports write the family's head, and its members in the word lists.
  assert.equal(
    (await exported(s, "#export-decisions", "decisions.tsv")).toString(),
    "candidate\tdecision\tnote\tdecided_at\treviewer\n" +
      "criptografar\tnot-new\t\t2024-12-01T00:00:00Z\t\n" +
      "descadastrar\tneologism\tvelho\t2024-12-01T00:00:00Z\t\n" +
      "logar\tneologism\t\t2024-12-01T00:00:00Z\t\n");
  assert.equal(
    (await exported(s, "#export-neologisms", "neologisms.txt")).toString(),
    "descadastrado\ndescadastrar\nlogado\nlogando\nlogar\n");
  assert.equal(
    (await exported(s, "#export-not-new", "not-new.txt")).toString(),
    "criptografado\ncriptografados\ncriptografar\n");
  // Deciding the family again keeps it under its head alone.
  await s.page.keyboard.press("t");
  const kept =
    await s.page.evaluate((key) => localStorage.getItem(key), 'neocand-review:amostra "<b>"');
  assert.equal(
    kept,
    "candidate\tdecision\tnote\tdecided_at\treviewer\n" +
      "criptografado\tnot-new\t\t2024-12-01T00:00:00Z\t\n" +
      "descadastrado\tneologism\tvelho\t2024-12-01T00:00:00Z\t\n" +
      `logar\ttypo\t\t${STAMP}\t\n`);
  assert.match(await status(s), / 3 decided$/);
  // An imported decision of a member replaces its family's, kept under
  // the head.
  const imported = path.join(work, "member.tsv");
  fs.writeFileSync(
    imported,
    "candidate\tdecision\tnote\tdecided_at\n" +
      "logado\tname\tnovo\t2025-01-01T00:00:00Z\n");
  await (await s.page.$("#import")).uploadFile(imported);
  await s.page.waitForFunction(() => document.getElementById("message").textContent !== "");
  assert.deepEqual((await shown(s, DECISION)).slice(0, 3), ["namenovo", "", "neologismvelho"]);
  assert.equal(
    (await exported(s, "#export-decisions", "decisions.tsv")).toString(),
    "candidate\tdecision\tnote\tdecided_at\treviewer\n" +
      "criptografar\tnot-new\t\t2024-12-01T00:00:00Z\t\n" +
      "descadastrar\tneologism\tvelho\t2024-12-01T00:00:00Z\t\n" +
      "logar\tname\tnovo\t2025-01-01T00:00:00Z\t\n");
  assert.match(await status(s), / 3 decided$/);
  await close(s);
});

page_test("two tabs of one corpus keep each other's decisions", async () => {
  const a = await open(small);
  const b = await open(small, {keep_storage: true});
  await a.page.bringToFront();
  await a.page.keyboard.press("n");
  // Polled by time: a tab in the background paints no frames.
  const polled = {polling: 50, timeout: 10000};
  await b.page.waitForFunction(
    () => document.querySelector("#rows td.decision").textContent !== "", polled);
  await b.page.bringToFront();
  await b.page.keyboard.press("j");
  await b.page.keyboard.press("t");
  await a.page.waitForFunction(
    () => document.querySelectorAll("#rows td.decision")[1].textContent !== "", polled);
  await a.page.bringToFront();
  assert.deepEqual((await shown(a, DECISION)).slice(0, 2), ["neologism", "typo"]);
  assert.equal((await exported(a, "#export-not-new", "not-new.txt")).toString(), "bullying\n");
  await close(b);
  await close(a);
});

page_test("one decision for every row of the filter", async () => {
  const s = await open(small);
  for (const k of ["", "loan", "code", "foreign", "name"]) await kind(s, k);
  assert.deepEqual(await shown(s), ["-j", "joana", "allow"]);
  // The keys still work with a box of the filter focused.
  await s.page.keyboard.press("j");
  assert.equal(await current(s), "joana");
  await s.page.select("#bulk-decision", "not-new");
  await s.page.click("#bulk");
  assert.deepEqual(await shown(s, DECISION), ["not new", "not new", "not new"]);
  assert.match(await status(s), / 3 decided$/);
  await close(s);
});

page_test("the exports' bytes, after an import", async () => {
  const s = await open(small);
  // An import: a note with a tab, a line end and quotes; a candidate not on
  // the page, which is kept; and a line left out.
  const imported = path.join(work, "decisions.tsv");
  fs.writeFileSync(
    imported,
    "candidate\tdecision\tnote\tdecided_at\n" +
      'ciberconversa\tneologism\t"uma ""nota""\tcom tab\ne linha"\t2024-12-31T23:59:59Z\n' +
      "\u00e1lcool-gel\tnot new\t\t2024-12-01T00:00:00Z\n" +
      "tuitar\tmaybe\t\t\n" +
      "zzz-fora\tnot-new\t\t2024-12-01T00:00:00Z\n",
  );
  const input = await s.page.$("#import");
  await input.uploadFile(imported);
  await s.page.waitForFunction(() => document.getElementById("message").textContent !== "");
  assert.equal(
    await s.page.$eval("#message", (e) => e.textContent),
    'decisions.tsv: 3 decisions imported; 1 line left out: line 5: unknown decision "maybe"',
  );
  assert.match(await status(s), / 1 decided \(and 2 of candidates not on this page\)$/);
  // By key: logar and criptografar neologisms, bullying a typo, cafézinho a name.
  const press_at = async (row, key) => {
    await s.page.click(`#rows tr.row:nth-child(${row}) td.candidate`);
    await s.page.keyboard.press(key);
  };
  await press_at(1, "n");
  await press_at(2, "t");
  await press_at(5, "n");
  await press_at(7, "p");
  // The word lists hold each family's members too.
  assert.equal(
    (await exported(s, "#export-neologisms", "neologisms.txt")).toString("latin1"),
    "ciberconversa\ncriptografado\ncriptografados\ncriptografar\nlogado\nlogando\nlogar\n");
  assert.deepEqual(
    await exported(s, "#export-not-new", "not-new.txt"),
    Buffer.from("bullying\ncaf\u00e9zinho\nzzz-fora\n\u00e1lcool-gel\n", "utf8"),
  );
  assert.deepEqual(
    await exported(s, "#export-decisions", "decisions.tsv"),
    Buffer.from(
      "candidate\tdecision\tnote\tdecided_at\treviewer\n" +
        `bullying\ttypo\t\t${STAMP}\t\n` +
        `caf\u00e9zinho\tname\t\t${STAMP}\t\n` +
        'ciberconversa\tneologism\t"uma ""nota""\tcom tab\ne linha"\t2024-12-31T23:59:59Z\t\n' +
        `criptografar\tneologism\t\t${STAMP}\t\n` +
        `logar\tneologism\t\t${STAMP}\t\n` +
        "zzz-fora\tnot-new\t\t2024-12-01T00:00:00Z\t\n" +
        "\u00e1lcool-gel\tnot-new\t\t2024-12-01T00:00:00Z\t\n",
      "utf8",
      ),
  );
  // The exported file imports into a fresh page as it was.
  const again = path.join(work, "again.tsv");
  fs.writeFileSync(again, await exported(s, "#export-decisions", "decisions.tsv"));
  await s.page.evaluate((key) => localStorage.removeItem(key), 'neocand-review:amostra "<b>"');
  await reload(s);
  await (await s.page.$("#import")).uploadFile(again);
  await s.page.waitForFunction(() => document.getElementById("message").textContent !== "");
  assert.match(await status(s), / 5 decided \(and 2 of candidates not on this page\)$/);
  assert.deepEqual(await exported(s, "#export-decisions", "decisions.tsv"), fs.readFileSync(again));
  await close(s);
});

page_test(
  "contexts that hold markup are shown as text; nothing runs, nothing is fetched", async () => {
    const s = await open(small);
    await s.page.type("#query", "ciber");
    await s.page.keyboard.press("Escape");
    await s.page.keyboard.press("o");
    const lines = await s.page.$$eval("tr.contexts td.line", (c) => c.map((e) => e.textContent));
    assert.deepEqual(lines, [
      "</script><script>document.title='ran'</script> a ciberconversa <img src=x onerror=\"document.body.dataset.ran='yes'\">",
      "\"aspas\" e 'ap\u00f3strofos' \u2028 & <!-- ciberconversa \ufffd\ufffd fim",
    ]);
    const dom = await s.page.evaluate(() => ({
                                        images: document.images.length,
                                        scripts: document.scripts.length,
                                        ran: document.body.dataset.ran ?? null,
                                        title: document.title,
                                      }));
    assert.deepEqual(dom, {images: 0, scripts: 2, ran: null, title: 'Review: amostra "<b>"'});
    await close(s);
  });

// The page's strings, in both languages.
const strings = require("../../review/strings.js");

// Everything of the page's own that a person reads or hears: its text
// (but the contexts' lines and the notes, which are the corpus's), the
// options of its selects, and its titles, placeholders and labels.
function page_texts(s) {
  return s.page.evaluate(() => {
    const out = [document.title];
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const parent = node.parentElement;
      if (parent.closest("script, style, td.line, .note, .note-whole")) continue;
      if (node.textContent.trim()) out.push(node.textContent);
    }
    for (const e of document.querySelectorAll("[title], [placeholder], [aria-label]")) {
      for (const a of ["title", "placeholder", "aria-label"])
        if (e.hasAttribute(a)) out.push(e.getAttribute(a));
    }
    return out;
  });
}

// The pieces of the English table that are not the Portuguese one's: each
// value cut at its {places}, those pieces that hold a letter.
function english_pieces() {
  const {pt, en} = strings.TABLES;
  const pieces = new Set();
  for (const key of Object.keys(en)) {
    if (en[key] === pt[key]) continue;
    for (const piece of en[key].split(/\{\w+\}/)) {
      const p = piece.replace(/^[^\p{L}\p{N}]+|[^\p{L}\p{N}]+$/gu, "");
      if (/\p{L}/u.test(p) && !pt[key].includes(p)) pieces.add(p);
    }
  }
  return [...pieces];
}

// The English pieces found in `texts`, each as a whole word or phrase.
function english_in(texts) {
  const joined = texts.join("\n");
  return english_pieces().filter((p) => {
    const escaped = p.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
    return new RegExp(`(?<![\\p{L}\\p{N}])${escaped}(?![\\p{L}\\p{N}])`, "u").test(joined);
  });
}

page_test("the page in Portuguese leaves no English string", async () => {
  const s = await open(small, {language: null});
  assert.equal(await s.page.$eval("html", (e) => e.lang), "pt-BR");
  assert.equal(await s.page.title(), 'Revis\u00e3o: amostra "<b>"');
  assert.equal(
    await status(s),
    "16 fam\u00edlias de 21 candidatos \u00b7 8 mostradas \u00b7 8 ocultas pelo tipo \u00b7 0 decididas");
  assert.equal(
    await boxes(s, "#kinds"),
    "Tipos mostrados nenhum (7) n\u00famero (1) c\u00f3digo (1) fragmento (1) estrangeiro (1) " +
      "empr\u00e9stimo (1) nome (1) flex\u00e3o (1) variante (1) erro de digita\u00e7\u00e3o (1)");
  // What only some states show: an opened row with its members, a kind's
  // badge, a formation, a decision with a note, a bad date, a message of an
  // import with faults and a decision not on the page, a second page.
  await s.page.keyboard.press("o");
  await s.page.keyboard.press("n");
  await s.page.keyboard.press("e");
  await s.page.keyboard.type("uma nota");
  await s.page.keyboard.press("Enter");
  await s.page.keyboard.press("j");
  await s.page.keyboard.press("x");
  await fill(s, "#since", "2024/01/01");
  const imported = path.join(work, "faults.tsv");
  fs.writeFileSync(
    imported, "candidate\tdecision\tnote\tdecided_at\nzzz\ttypo\t\t\na\tmaybe\t\t\nb\ttypo\n");
  await (await s.page.$("#import")).uploadFile(imported);
  await s.page.waitForFunction(() => document.getElementById("message").textContent !== "");
  assert.equal(
    await s.page.$eval("#message", (e) => e.textContent),
    "faults.tsv: 1 decis\u00e3o importada; 2 linhas deixadas de fora: " +
      'linha 3: decis\u00e3o desconhecida "maybe"; linha 4: 2 campos em vez de 4');
  assert.match(await status(s), / 2 decididas \(e 1 de candidatos fora desta p\u00e1gina\)$/);
  assert.deepEqual((await shown(s, 10)).slice(0, 2), ["", "empr\u00e9stimo"]);
  assert.equal((await shown(s, 9))[0], "adapta\u00e7\u00e3o:log+-ar");
  assert.deepEqual(
    (await shown(s, DECISION)).slice(0, 2), ["neologismouma nota", "n\u00e3o \u00e9 novo"]);
  const texts = await page_texts(s);
  const paged_page = await open(paged, {language: null});
  const more = await page_texts(paged_page);
  await close(paged_page);
  assert.ok(english_pieces().includes("hidden by kind"), "the check knows the English table");
  assert.deepEqual(english_in(texts.concat(more)), []);
  await close(s);
});

page_test("switching the language words the whole page, and is kept", async () => {
  const s = await open(small, {language: null});
  await s.page.keyboard.press("o");
  await s.page.select("#lang", "en");
  assert.equal(await s.page.$eval("html", (e) => e.lang), "en");
  assert.equal(await s.page.title(), 'Review: amostra "<b>"');
  assert.equal(await s.page.$eval("h1", (e) => e.textContent), 'Review of amostra "<b>"');
  assert.equal(
    await status(s),
    "16 families of 21 candidates \u00b7 8 shown \u00b7 8 hidden by kind \u00b7 0 decided");
  assert.match(await boxes(s, "#kinds"), /^Kinds shown none \(7\) number \(1\) /);
  assert.equal(
    await s.page.$eval("tr.contexts p.members", (e) => e.textContent),
    "Members: logar, logado, logando");
  assert.equal(await s.page.$eval("#since", (e) => e.placeholder), "YYYY-MM-DD");
  // Every English piece the page words now, none of the Portuguese.
  const {pt, en} = strings.TABLES;
  const joined = (await page_texts(s)).join("\n");
  for (const key of ["filters.sources", "column.count", "decide.current", "keys.rows"])
    assert.ok(joined.includes(en[key]) && !joined.includes(pt[key]), key);
  await reload(s);
  assert.equal(await s.page.$eval("html", (e) => e.lang), "en");
  assert.match(await status(s), /^16 families of 21 candidates/);
  await s.page.select("#lang", "pt");
  assert.equal(await s.page.$eval("html", (e) => e.lang), "pt-BR");
  assert.match(await status(s), /^16 fam\u00edlias de 21 candidatos/);
  await close(s);
});

page_test("the date filter takes YYYY-MM-DD and marks anything else", async () => {
  const s = await open(small, {language: null});
  assert.deepEqual(
    await s.page.$eval("#since", (e) => [e.type, e.placeholder]), ["text", "AAAA-MM-DD"]);
  const since_march =
    ["descadastrar", "ciberconversa", "criptografar", "pega-tudo", "caf\u00e9zinho", "tuitar"];
  const cases = [
    ["2024-03-01", true, since_march],
    [" 2024-03-01 ", true, since_march],
    ["2025-03-01", true, []],
    ["03/01/2025", false, DEFAULT],
    ["2024-3-1", false, DEFAULT],
    ["2024-02-30", false, DEFAULT],
    ["2024-13-01", false, DEFAULT],
    ["", true, DEFAULT],
  ];
  for (const [text, valid, want] of cases) {
    await fill(s, "#since", "2024-03-01");
    if (text)
      await fill(s, "#since", text);
    else
      await set_value(s, "#since", "");
    const marked = await s.page.$eval(
      "#since", (e) => [e.classList.contains("invalid"), e.getAttribute("aria-invalid")]);
    assert.deepEqual(marked, [!valid, String(!valid)], text);
    assert.deepEqual(await shown(s), want, text);
  }
  // A wrong date says why, in the page's language.
  await fill(s, "#since", "03/01/2025");
  assert.equal(
    await s.page.$eval("#since", (e) => e.title), strings.TABLES.pt["filters.since.invalid"]);
  await close(s);
});

page_test(
  "the source filter shows the families with a context from any source checked", async () => {
    const s = await open(small);
    assert.equal(
      await boxes(s, "#sources"), "Sources shown all none jornal-a (6) jornal-b (7) revista (6)");
    const box = (name) => s.page.evaluate((n) => {
      for (const l of document.querySelectorAll("#source-boxes label"))
        if (l.textContent.trim().startsWith(n + " ")) l.querySelector("input").click();
    }, name);
    await box("jornal-b");
    assert.deepEqual(
      await shown(s), ["logar", "bullying", "descadastrar", "ciberconversa", "criptografar"]);
    await box("revista");
    assert.deepEqual(await shown(s), ["logar", "bullying"]);
    // Other filters still apply.
    await fill(s, "#min-sources", "3");
    assert.deepEqual(await shown(s), ["logar"]);
    await fill(s, "#min-sources", "0");
    await s.page.click("#no-sources");
    assert.deepEqual(await shown(s), []);
    await box("revista");
    assert.deepEqual(await shown(s), ["logar", "descadastrar", "ciberconversa", "criptografar"]);
    // Every source again: the families without a context too.
    await s.page.click("#all-sources");
    assert.deepEqual(await shown(s), DEFAULT);
    await close(s);
  });

page_test("a note changes no column's width, and dates stay on one line", async () => {
  const s = await open(small, {language: null});
  const widths = () => s.page.$$eval(
    "#candidates > thead th", (cells) => cells.map((c) => c.getBoundingClientRect().width));
  // The lines each date cell of the page takes.
  const date_lines = () => s.page.$$eval("#rows tr.row > td.date", (cells) => cells.map((c) => {
    const range = document.createRange();
    range.selectNodeContents(c);
    return new Set([...range.getClientRects()].map((r) => r.top)).size;
  }));
  const before = await widths();
  await s.page.keyboard.press("n");
  await s.page.keyboard.press("e");
  const note = "uma nota comprida sobre o uso desta fam\u00edlia em jornais e revistas, " +
    "com exemplos e d\u00favidas a resolver depois ".repeat(4);
  await s.page.keyboard.type(note);
  await s.page.keyboard.press("Enter");
  await s.page.keyboard.press("o");
  assert.deepEqual(await widths(), before);
  assert.deepEqual(await date_lines(), new Array(16).fill(1));
  // The note is whole in the opened row.
  assert.equal(
    await s.page.$eval("tr.contexts p.note-whole", (e) => e.textContent), "Nota: " + note);
  // The same on a narrow window.
  await s.page.setViewport({width: 900, height: 800});
  assert.deepEqual(await date_lines(), new Array(16).fill(1));
  await close(s);
});

// The row of `family` on the page (1-based among the rows), or 0.
async function row_of(s, family) {
  return (await shown(s)).indexOf(family) + 1;
}

page_test("decisions: page, export, --decisions, the next page from the record", async (t) => {
  if (!neocand) return t.skip("no neocand given");
  const corpus = path.join(work, "corpus");
  for (const source of ["folha", "blog", "publico"])
    fs.mkdirSync(path.join(corpus, source), {recursive: true});
  fs.writeFileSync(path.join(corpus, "w"), "o\na\ne\nnova\ndo\n");
  const texts = [
    ["folha/a.txt", "2025-01-10", "O podcast resetou a live.\n"],
    ["blog/b.txt", "2025-02-03", "A live e o podcast resetando o app.\n"],
    ["publico/c.txt", "2025-03-15", "Nova live do podcast.\n"],
  ];
  for (const [file, date, text] of texts) {
    fs.writeFileSync(path.join(corpus, file), text);
    execFileSync(
      neocand, ["--corpus", "press", "--date", date, "--record-only", file, "w"],
      {cwd: corpus, stdio: "ignore"});
  }
  const page = path.join(corpus, "press.review.html");
  let s = await open(page);
  // ana decides live a neologism and podcast not new.
  await s.page.type("#reviewer", "ana");
  await s.page.click(`#rows tr.row:nth-child(${await row_of(s, "live")}) td.candidate`);
  await s.page.keyboard.press("n");
  await s.page.click(`#rows tr.row:nth-child(${await row_of(s, "podcast")}) td.candidate`);
  await s.page.keyboard.press("x");
  const file = path.join(work, "ana.tsv");
  fs.writeFileSync(file, await exported(s, "#export-decisions", "decisions.tsv"));
  assert.equal(
    fs.readFileSync(file, "utf8"),
    "candidate\tdecision\tnote\tdecided_at\treviewer\n" +
      `live\tneologism\t\t${STAMP}\tana\n` +
      `podcast\tnot-new\t\t${STAMP}\tana\n`);
  await close(s);
  const console_lines = execFileSync(
    neocand, ["--corpus", "press", "--decisions", file, "w"], {cwd: corpus, encoding: "utf8"});
  assert.match(console_lines, /\n2 decisions recorded \(0 already there\)\n$/);
  const live = page_data(page).candidates.find((c) => c[0] === "live");
  assert.deepEqual(live[12], [["ana", "neologism", "", STAMP]]);

  // A fresh browser: the record's decisions, hidden at first.
  s = await open(page);
  assert.equal(await row_of(s, "live"), 0);
  assert.match(await status(s), / 2 decided \u00b7 2 decided in the record hidden$/);
  await s.page.click("#recorded");
  const at = await row_of(s, "live");
  assert.ok(at > 0);
  assert.equal((await shown(s, DECISION))[at - 1], "neologism");
  assert.equal(await s.page.$$eval("#rows .pending-mark", (e) => e.length), 0);
  // beto finds live not new: disputed, his decision not yet in the record.
  await s.page.type("#reviewer", "beto");
  await s.page.click(`#rows tr.row:nth-child(${at}) td.candidate`);
  await s.page.keyboard.press("x");
  assert.equal((await shown(s, DECISION))[at - 1], "disputed");
  assert.equal(
    await s.page.$eval(`#rows tr.row:nth-child(${at}) .pending-mark`, (e) => e.title),
    "not yet in the record");
  await s.page.keyboard.press("o");
  assert.deepEqual(
    await s.page.$$eval("#rows tr.contexts ul.decisions li", (l) => l.map((e) => e.textContent)),
    [`ana: neologism ${STAMP}`, `beto: not new ${STAMP}not yet in the record`]);
  // The reviewer's name stays for the next page.
  await reload(s);
  assert.equal(await s.page.$eval("#reviewer", (e) => e.value), "beto");
  await close(s);
});

page_test("a screenshot of the page", async () => {
  const s = await open(small, {language: null});
  await s.page.keyboard.press("o");
  await s.page.keyboard.press("n");
  await s.page.keyboard.press("j");
  await s.page.keyboard.press("t");
  await s.page.keyboard.press("j");
  await s.page.keyboard.press("j");
  fs.mkdirSync(artefacts, {recursive: true});
  const shot = path.join(artefacts, "review.png");
  await s.page.setViewport({width: 1280, height: 640});
  await s.page.screenshot({path: shot});
  assert.ok(fs.statSync(shot).size > 0);
  console.log(`screenshot in ${shot}`);
  await close(s);
});
