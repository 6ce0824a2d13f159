// Times a review page in headless Chromium: from the start of its loading
// to the first rows painted, and from the input event of a filter or a
// sort to the next paint. Also gives the page's size per candidate, and
// the memory of the tab's renderer process: its peak resident set once
// the first rows are painted, and after the filters and sorts.
//
//   node bench/review_page.js PAGE [ROUNDS]
//
// PAGE is a NAME.review.html (tests/review_page_fixture writes generated
// ones); ROUNDS (5 by default) loads of the page, each in a new tab.
// Needs Chromium and the puppeteer-core of tests/browser (npm ci there).
"use strict";

const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");

const browser_dir = path.join(__dirname, "..", "tests", "browser");
const {find_chromium, launch_args} = require(path.join(browser_dir, "chromium.js"));

const [page_file, rounds_arg] = process.argv.slice(2);
if (!page_file) {
  console.error("usage: node bench/review_page.js PAGE [ROUNDS]");
  process.exit(2);
}
const rounds = Number(rounds_arg || 5);
const chromium = find_chromium();
if (!chromium) {
  console.error("no Chromium found (set CHROMIUM, or install Debian's chromium)");
  process.exit(1);
}
const puppeteer = require(require.resolve("puppeteer-core", {paths: [browser_dir]}));

function median(xs) {
  const s = xs.slice().sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

function ms(x) {
  return `${Math.round(x)} ms`;
}

function mb(bytes) {
  return `${(bytes / 1048576).toFixed(0)} MB`;
}

// The processes under `root` (Linux's /proc), with their command lines.
function descendants(root) {
  const parent = new Map();
  for (const name of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, "utf8");
      // The fields after the command, which is in parentheses.
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      parent.set(Number(name), Number(fields[1]));
    } catch (e) {
      // Gone meanwhile.
    }
  }
  const found = [];
  for (const pid of parent.keys()) {
    for (let p = pid; p > 1; p = parent.get(p) || 0) {
      if (parent.get(p) === root) {
        found.push(pid);
        break;
      }
    }
  }
  return found;
}

// The largest peak resident set (VmHWM) of the browser's renderers: the
// tab's, since each round closes the tab before it.
function renderer_peak(browser) {
  let peak = 0;
  for (const pid of descendants(browser.process().pid)) {
    try {
      if (!fs.readFileSync(`/proc/${pid}/cmdline`, "utf8").includes("--type=renderer")) continue;
      const hwm = fs.readFileSync(`/proc/${pid}/status`, "utf8").match(/^VmHWM:\s+(\d+) kB/m);
      if (hwm) peak = Math.max(peak, Number(hwm[1]) * 1024);
    } catch (e) {
      // Gone meanwhile.
    }
  }
  return peak;
}

// The page's bytes, its candidates, and the bytes of its contexts' text.
function sizes(file) {
  const html = fs.readFileSync(file);
  const text = html.toString("utf8");
  const json = text.match(/<script type="application\/json" id="review-data">([^<]*)<\/script>/)[1];
  const data = JSON.parse(json);
  let contexts = 0;
  let context_text = 0;
  for (const c of data.candidates) {
    for (const [, , before, form, after] of c[9]) {
      ++contexts;
      context_text += Buffer.byteLength(before + form + after, "utf8");
    }
  }
  return {bytes: html.length, candidates: data.candidates.length, contexts, context_text};
}

// In the page before its own script: marks the first paint after the first
// rows are in the table, and times each input or click from its event to
// the paint that follows it.
function instrument() {
  const after_paint = (f) => requestAnimationFrame(() => setTimeout(f, 0));
  new MutationObserver((changes, observer) => {
    if (!document.querySelector("#rows tr")) return;
    observer.disconnect();
    after_paint(() => performance.mark("first-rows-painted"));
  }).observe(document, {childList: true, subtree: true});
  window.timings = [];
  for (const type of ["input", "click"]) {
    document.addEventListener(
      type,
      (e) => {
        const start = e.timeStamp;
        after_paint(() => window.timings.push(performance.now() - start));
      },
      true,
    );
  }
}

async function main() {
  const size = sizes(page_file);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "neocand-bench-review-"));
  const browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    userDataDir: profile,
    args: launch_args(),
    protocolTimeout: 600000,
  });
  const url = "file://" + path.resolve(page_file);
  try {
    const loads = [];
    const memory = [];
    let page;
    for (let r = 0; r < rounds; ++r) {
      if (page) await page.close();
      page = await browser.newPage();
      await page.setViewport({width: 1280, height: 800});
      await page.evaluateOnNewDocument(instrument);
      await page.goto(url, {timeout: 600000});
      await page.waitForFunction(() => performance.getEntriesByName("first-rows-painted").length, {
        timeout: 600000,
      });
      loads.push(
        await page.evaluate(() => performance.getEntriesByName("first-rows-painted")[0].startTime));
      memory.push(renderer_peak(browser));
    }

    // Each action on the last tab, timed from its event to the next paint.
    const timed = async (what, act) => {
      const before = await page.evaluate(() => window.timings.length);
      await act();
      await page.waitForFunction((n) => window.timings.length > n, {timeout: 600000}, before);
      const t = await page.evaluate((n) => window.timings.slice(n), before);
      return [what, Math.max(...t)];
    };
    const set_value = (selector, value) => page.$eval(
      selector,
      (e, v) => {
        e.value = v;
        e.dispatchEvent(new Event("input", {bubbles: true}));
      },
      value,
    );
    const clear = (selector) => page.$eval(selector, (e) => (e.value = ""));
    const filters = [];
    const sorts = [];
    filters.push(await timed('search "b"', () => page.type("#query", "b")));
    filters.push(await timed('search "ba"', () => page.type("#query", "a")));
    await clear("#query");
    filters.push(await timed("search cleared", () => set_value("#query", "")));
    filters.push(
      await timed("kind number shown", () => page.click('#kinds input[data-kind="number"]')));
    filters.push(await timed("at least 2 texts", () => set_value("#min-texts", "2")));
    filters.push(await timed("at least 3 sources", () => set_value("#min-sources", "3")));
    filters.push(
      await timed("first seen since 2024-06-01", () => set_value("#since", "2024-06-01")));
    filters.push(await timed("undecided only", () => page.click("#undecided")));
    for (const column of ["candidate", "texts", "first_date", "forms", "near", "count"]) {
      sorts.push(
        await timed(`sort by ${column}`, () => page.click(`th button[data-sort="${column}"]`)));
    }
    sorts.push(
      await timed("sort by count again", () => page.click('th button[data-sort="count"]')));
    filters.push(await timed("all filters cleared, sorted", async () => {
      await set_value("#since", "");
      await set_value("#min-texts", "0");
      await set_value("#min-sources", "0");
    }));

    const after_all = renderer_peak(browser);
    const heap = (await page.metrics()).JSHeapUsedSize;
    const per = (x) => (x / size.candidates).toFixed(0);
    console.log(`page: ${page_file}`);
    console.log(
      `size: ${(size.bytes / 1e6).toFixed(1)} MB, ${size.candidates} candidates, ${
        size.contexts} contexts; ` +
        `${per(size.bytes)} bytes a candidate, ${
          per(size.bytes - size.context_text)} without the contexts' text`,
    );
    console.log(
      `first rows painted: ${ms(median(loads))} (median of ${rounds}; ` +
        `${ms(Math.min(...loads))} to ${ms(Math.max(...loads))})`,
    );
    console.log(`renderer peak RSS at the first rows: ${mb(median(memory))} (median of ${
      rounds}); after the filters and sorts: ${mb(after_all)}, ${mb(heap)} of JavaScript heap`);
    for (const [what, t] of filters) console.log(`filter, ${what}: ${ms(t)}`);
    for (const [what, t] of sorts) console.log(`${what}: ${ms(t)}`);
    const worst = Math.max(...filters.concat(sorts).map(([, t]) => t));
    console.log(`slowest filter or sort: ${ms(worst)}`);
  } finally {
    await browser.close();
    fs.rmSync(profile, {recursive: true, force: true});
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
