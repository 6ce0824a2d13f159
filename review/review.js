// The review page in the browser: draws a page of rows at a time, answers
// the filters, the sorting, the keys and the decisions, keeps the decisions
// in localStorage and makes the exports. Data reaches the document only
// through textContent. Every text it shows comes from strings.js, in the
// language chosen in the page (kept in localStorage).
(() => {
  const core = review_core;
  const strings = review_strings;
  const PAGE_SIZE = 100;
  const COLUMN_COUNT = 13;
  // Columns that sort the largest or latest first on their first click.
  const DESCENDING_FIRST = new Set(["count", "texts", "sources", "first_date", "last_date"]);
  // What the page says when it holds only the first families of its
  // corpus (NAME.review.html is made with a limit): above the table, and
  // in front of the status line, whose counts are of the page's families.

  const $ = (id) => document.getElementById(id);
  const data = JSON.parse($("review-data").textContent);
  const m = core.make_model(data);
  const storage_key = "neocand-review:" + data.corpus;
  // Not of the form "neocand-review:NAME", so that no corpus's decisions
  // are kept under it.
  const language_key = "neocand-review-language";
  let language = strings.language(stored_language());

  // The string of `key` in the page's language, formatted with `values`.
  function t(key, values, fallback) {
    return strings.text(language.id, key, values, fallback);
  }

  // A count as the page's language writes it.
  function n(x) {
    return x.toLocaleString(language.locale);
  }

  const decision_label = (id) => t("decision." + id, undefined, id);
  const kind_label = (kind) => t("kind." + kind, undefined, kind);
  // A formation TYPE:PARTS with its type named in the page's language.
  function formation_label(formation) {
    if (!formation) return "";
    const type = core.formation_type(formation);
    return t("formation." + type, undefined, type) + formation.slice(type.length);
  }

  function stored_language() {
    try {
      return localStorage.getItem(language_key);
    } catch {
      return null; // the default language, and the message of load()
    }
  }
  const reviewer_key = "neocand-review-reviewer";

  const state = {
    // The data's order: the program's, by spread.
    column: "rank",
    descending: false,
    filter: core.default_filter(),
    rows: [], // the shown rows, in order
    hidden_by_kind: 0,
    hidden_recorded: 0,
    cursor: 0,       // position of the current row in `rows`
    open: new Set(), // rows whose contexts are shown
    decided_here: 0, // rows with a decision
    elsewhere: 0,    // decisions of candidates on no row
  };
  let decisions = new Map();
  // What the message line says, made again when the language changes.
  let said = null;

  // Shows the message that `text()` words, an error or not.
  function message(text, error) {
    said = {text, error};
    show_message();
  }

  function show_message() {
    const p = $("message");
    p.textContent = said ? said.text() : "";
    p.className = said && said.error ? "error" : "";
  }

  // A fault of a decisions.tsv, worded.
  function fault(e) {
    return t("error." + e.key, e);
  }

  function load() {
    let text = null;
    try {
      text = localStorage.getItem(storage_key);
    } catch (e) {
      message(() => t("message.no_storage", {error: e.message}), true);
    }
    if (text) read_stored(text);
  }

  function read_stored(text) {
    const got = core.parse_decisions(text);
    decisions = got.decisions;
    const first = got.errors[0];
    if (first) message(() => t("message.stored_unreadable", {error: fault(first)}), true);
  }

  function save() {
    try {
      localStorage.setItem(storage_key, core.decisions_file(decisions));
    } catch (e) {
      message(() => t("message.not_kept", {error: e.message}), true);
    }
  }

  function count_decided() {
    const got = core.count_decided(m, decisions);
    state.decided_here = got.rows;
    state.elsewhere = got.elsewhere;
  }

  // The decision row i shows, or undefined.
  function decision_of(i) {
    const f = core.family_decision(m, i, decisions);
    return f && f.d;
  }

  function element(tag, className, text) {
    const e = document.createElement(tag);
    if (className) e.className = className;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  function cell(tr, className, text) {
    return tr.appendChild(element("td", className, text));
  }

  // The row's decision: the page's own on top of the record's, marked
  // while the record lacks it; "disputed" where reviewers differ.
  function fill_decision(td, i) {
    td.textContent = "";
    const got = core.row_decisions(m, i, decisions);
    if (!got.decision) return;
    td.appendChild(element("span", "badge decision-" + got.decision, decision_label(got.decision)));
    const note = got.each.length === 1 ? got.each[0].note : "";
    // Cut to the column's width; the opened row and the title show it whole.
    if (note) td.appendChild(element("span", "note", note)).title = note;
    if (got.local) {
      // A mark of its own, drawn by the style sheet, named for a reader.
      const mark = td.appendChild(element("span", "pending-mark"));
      mark.title = t("decisions.pending");
      mark.setAttribute("role", "img");
      mark.setAttribute("aria-label", t("decisions.pending"));
    }
  }

  // Each reviewer's decision, in an opened row of a family the record has
  // decided.
  function fill_decisions(td, i) {
    if (!m.recorded[i]) return;
    td.appendChild(element("p", "label", t("decisions.label")));
    const list = td.appendChild(element("ul", "decisions"));
    for (const e of core.row_decisions(m, i, decisions).each) {
      const li = list.appendChild(element("li"));
      li.append(`${e.reviewer || t("decisions.no_reviewer")}: `);
      li.appendChild(element("span", "badge decision-" + e.decision, decision_label(e.decision)));
      li.append(` ${e.decided_at}`);
      if (e.note) li.appendChild(element("span", "note", e.note));
      if (e.local) li.appendChild(element("span", "pending", t("decisions.pending")));
    }
  }

  function make_row(i, position) {
    const tr = element("tr", "row");
    tr.dataset.position = position;
    const open = element("button", "", state.open.has(i) ? "\u25BE" : "\u25B8");
    open.type = "button";
    open.setAttribute("aria-expanded", state.open.has(i));
    open.setAttribute("aria-label", t("row.open"));
    cell(tr, "open").appendChild(open);
    cell(tr, "number rank", i + 1);
    cell(tr, "number", m.count[i]);
    cell(tr, "number", m.texts_count[i]);
    cell(tr, "number", m.sources[i]);
    cell(tr, "date", m.first_date[i]);
    cell(tr, "date", m.last_date[i]);
    const head = cell(tr, "candidate", m.candidate[i]);
    const members = core.members_of(m, i);
    if (members.length > 1) head.title = members.join(", ");
    cell(tr, "forms", m.forms[i].join(", "));
    cell(tr, "formation", formation_label(m.formation[i]));
    const kind = cell(tr, "kind");
    if (m.kind[i])
      kind.appendChild(element("span", "badge kind-" + m.kind[i], kind_label(m.kind[i])));
    cell(tr, "near", m.near[i]);
    fill_decision(cell(tr, "decision"), i);
    if (decision_of(i) || m.recorded[i]) tr.classList.add("decided");
    return tr;
  }

  function make_contexts(i) {
    const tr = element("tr", "contexts");
    const td = cell(tr, "");
    td.colSpan = COLUMN_COUNT;
    const members = core.members_of(m, i);
    if (members.length > 1 || members[0] !== m.candidate[i]) {
      const p = td.appendChild(element("p", "members"));
      p.append(element("span", "label", t("row.members")), members.join(", "));
    }
    const d = decision_of(i);
    if (d && d.note) {
      const p = td.appendChild(element("p", "note-whole"));
      p.append(element("span", "label", t("row.note")), d.note);
    }
    fill_decisions(td, i);
    const list = m.contexts[i];
    if (!list.length) {
      td.appendChild(element("p", "", t("row.no_context")));
      return tr;
    }
    const table = td.appendChild(element("table", "contexts"));
    for (const [text, line, before, form, after] of list) {
      const [path, source, date] = m.texts[text] || ["", "", ""];
      const row = table.appendChild(element("tr"));
      cell(row, "where source", source);
      cell(row, "where date", date);
      cell(row, "where place", path + ":" + line);
      const shown = cell(row, "line");
      shown.append(before);
      shown.appendChild(element("mark", "", form));
      shown.append(after);
    }
    return tr;
  }

  function page_number() {
    return Math.floor(state.cursor / PAGE_SIZE);
  }

  function row_element(position) {
    return $("rows").querySelector(`tr.row[data-position="${position}"]`);
  }

  // Draws the page that holds the current row.
  function render() {
    const {page, rows} = core.page_of(state.rows, page_number(), PAGE_SIZE);
    const body = document.createDocumentFragment();
    rows.forEach((i, k) => {
      body.appendChild(make_row(i, page * PAGE_SIZE + k));
      if (state.open.has(i)) body.appendChild(make_contexts(i));
    });
    $("rows").replaceChildren(body);
    const pages = core.page_count(state.rows.length, PAGE_SIZE);
    $("page").textContent = t("pages.page", {page: n(page + 1), pages: n(pages)});
    $("first-page").disabled = $("previous-page").disabled = page === 0;
    $("next-page").disabled = $("last-page").disabled = page === pages - 1;
    for (const th of document.querySelectorAll("th")) {
      const b = th.querySelector("button[data-sort]");
      if (!b) continue;
      if (b.dataset.sort === state.column) {
        th.setAttribute("aria-sort", state.descending ? "descending" : "ascending");
      } else {
        th.removeAttribute("aria-sort");
      }
    }
    mark_current();
    show_status();
  }

  function show_status() {
    let text = data.left_out ? t("status.left_out") : "";
    text += t("status", {
      families: n(m.size),
      candidates: n(m.candidates),
      shown: n(state.rows.length),
      hidden: n(state.hidden_by_kind),
      decided: n(state.decided_here),
    });
    if (state.hidden_recorded) {
      text += t("status.hidden_recorded", {n: n(state.hidden_recorded)});
    }
    if (state.elsewhere) text += t("status.elsewhere", {n: n(state.elsewhere)});
    if (data.left_out) {
      $("left-out").textContent = t("left_out", {n: n(data.left_out)});
      $("left-out").hidden = false;
    }
    $("status").textContent = text;
    $("bulk").textContent = t("decide.bulk.button", {n: n(state.rows.length)});
  }

  function current_row() {
    return state.rows.length ? state.rows[state.cursor] : undefined;
  }

  function mark_current() {
    for (const tr of $("rows").querySelectorAll("tr.current")) tr.classList.remove("current");
    const tr = row_element(state.cursor);
    if (tr) tr.classList.add("current");
    const i = current_row();
    const d = i === undefined ? undefined : decision_of(i);
    const note = $("note");
    note.disabled = !d;
    note.value = d ? d.note : "";
    note.placeholder = d ? "" : t("decide.note.placeholder");
    return tr;
  }

  // Filters again, keeping the current row's position in the list.
  function refilter(cursor) {
    const got =
      core.filter_rows(m, core.order(m, state.column, state.descending), state.filter, decisions);
    state.rows = got.rows;
    state.hidden_by_kind = got.hidden_by_kind;
    state.hidden_recorded = got.hidden_recorded;
    state.cursor = Math.max(0, Math.min(cursor, state.rows.length - 1));
    render();
  }

  function move_to(position) {
    if (!state.rows.length) return;
    const to = Math.max(0, Math.min(position, state.rows.length - 1));
    const same_page = Math.floor(to / PAGE_SIZE) === page_number();
    state.cursor = to;
    if (same_page) {
      const tr = mark_current();
      if (tr) tr.scrollIntoView({block: "nearest"});
    } else {
      render();
      window.scrollTo(0, 0);
    }
  }

  function toggle_open(position) {
    const i = state.rows[position];
    if (i === undefined) return;
    const tr = row_element(position);
    if (state.open.has(i)) {
      state.open.delete(i);
      if (tr && tr.nextElementSibling && tr.nextElementSibling.classList.contains("contexts")) {
        tr.nextElementSibling.remove();
      }
    } else {
      state.open.add(i);
      if (tr) tr.after(make_contexts(i));
    }
    if (tr) {
      const b = tr.querySelector("td.open button");
      b.textContent = state.open.has(i) ? "\u25BE" : "\u25B8";
      b.setAttribute("aria-expanded", state.open.has(i));
    }
  }

  // Sets (or, with no decision, clears) the decision of row i's family.
  function set_decision(i, decision) {
    const had = decision_of(i);
    const d = decision && {
      decision,
      note: had ? had.note : "",
      decided_at: core.stamp(new Date()),
      reviewer: $("reviewer").value.trim(),
    };
    core.decide(m, i, decisions, d);
    if (!m.recorded[i]) state.decided_here += (decision ? 1 : 0) - (had ? 1 : 0);
  }

  function decide_current(decision) {
    const i = current_row();
    if (i === undefined) return;
    set_decision(i, decision);
    save();
    if (state.filter.undecided) {
      refilter(state.cursor);
      return;
    }
    const tr = row_element(state.cursor);
    if (tr) {
      fill_decision(tr.querySelector("td.decision"), i);
      tr.classList.toggle("decided", !!decision || !!m.recorded[i]);
    }
    mark_current();
    show_status();
  }

  function decide_all() {
    const decision = $("bulk-decision").value;
    const count = state.rows.length;
    const values = () => ({n: n(count), decision: decision_label(decision)});
    if (!count || !window.confirm(t("decide.bulk.confirm", values()))) return;
    for (const i of state.rows) set_decision(i, decision);
    save();
    refilter(state.filter.undecided ? 0 : state.cursor);
    message(() => t("decide.bulk.done", values()));
  }

  function download(name, text) {
    const url = URL.createObjectURL(new Blob([text], {type: "text/plain;charset=utf-8"}));
    const a = element("a");
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  async function import_file(file) {
    let text;
    try {
      text = await file.text();
    } catch (e) {
      message(() => t("message.file", {file: file.name, error: e.message}), true);
      return;
    }
    const got = core.parse_decisions(text);
    // A decision of a candidate on the page is its family's.
    for (const [c, d] of got.decisions) {
      const i = core.row_of(m, c);
      if (i === undefined)
        decisions.set(c, d);
      else
        core.decide(m, i, decisions, d);
    }
    save();
    count_decided();
    refilter(state.cursor);
    const count = got.decisions.size;
    const e = got.errors;
    message(() => {
      const one = (c) => (c === 1 ? ".one" : ".other");
      let text = t("message.imported" + one(count), {file: file.name, n: n(count)});
      if (e.length) {
        let errors = e.slice(0, 3).map(fault).join("; ");
        if (e.length > 3) errors += "; \u2026";
        text += t("message.left_out" + one(e.length), {n: n(e.length), errors});
      }
      return text;
    }, e.length > 0);
  }

  // An element whose text is the string of `key` (see apply_strings), or
  // `fallback` when the strings have none.
  function worded(tag, key, fallback) {
    const e = element(tag);
    e.dataset.t = key;
    if (fallback !== undefined) e.dataset.fallback = fallback;
    return e;
  }

  // A count, written in the page's language (see apply_strings).
  function counted(x) {
    const e = element("span");
    e.dataset.n = x;
    return e;
  }

  // How many rows have each of `values`' values.
  function per_value(values) {
    const per = new Map();
    for (let i = 0; i < m.size; ++i) per.set(values[i], (per.get(values[i]) || 0) + 1);
    return per;
  }

  // A box for each of `names` in `parent`, labelled by `label(name)`, with
  // its count of families, checked when `shown` has it; a change updates
  // `shown` and calls `changed`.
  function set_up_boxes(parent, attribute, names, label, count, shown, changed) {
    for (const name of names) {
      const box = element("input");
      box.type = "checkbox";
      box.dataset[attribute] = name;
      box.checked = shown.has(name);
      const l = parent.appendChild(element("label"));
      l.append(box, " ", label(name), " (", counted(count(name)), ")");
    }
    parent.addEventListener("change", (e) => {
      const name = e.target.dataset[attribute];
      if (name === undefined) return;
      if (e.target.checked)
        shown.add(name);
      else
        shown.delete(name);
      changed();
    });
  }

  // The kinds' boxes, and the formations', every formation shown at first.
  function set_up_kinds() {
    const kinds = per_value(m.kind);
    set_up_boxes(
      $("kinds"), "kind", m.kind_names, (k) => worded("span", "kind." + k, k),
      (k) => kinds.get(k) || 0, state.filter.kinds, () => refilter(0));
    state.filter.formations = new Set(m.formation_names);
    const formations = per_value(m.formation_type);
    set_up_boxes(
      $("formations"), "formation", m.formation_names, (f) => worded("span", "formation." + f, f),
      (f) => formations.get(f) || 0, state.filter.formations, () => refilter(0));
  }

  // The sources' boxes, every source shown at first: a family passes when
  // one of its contexts is from a source checked. With every source
  // checked nothing is filtered, so that families without contexts show.
  function set_up_sources() {
    const names = m.source_names;
    if (!names.length) {
      $("sources").hidden = true;
      return;
    }
    const counts = core.families_per_source(m);
    const chosen = new Set(names.map((_, k) => String(k)));
    const changed = () => {
      state.filter.sources =
        chosen.size === names.length ? null : new Set(Array.from(chosen, Number));
      refilter(0);
    };
    const label = (k) =>
      names[k] === "" ? worded("span", "source.none") : element("span", "", names[k]);
    set_up_boxes(
      $("source-boxes"), "source", names.map((_, k) => String(k)), label, (k) => counts[k], chosen,
      changed);
    const check_all = (checked) => {
      for (const box of $("source-boxes").querySelectorAll("input")) {
        box.checked = checked;
        if (checked)
          chosen.add(box.dataset.source);
        else
          chosen.delete(box.dataset.source);
      }
      changed();
    };
    $("all-sources").addEventListener("click", () => check_all(true));
    $("no-sources").addEventListener("click", () => check_all(false));
  }

  // The filters by texts, sources, date, search and decision.
  function set_up_filters() {
    const number = (id, key) => {
      $(id).value = "0";
      $(id).addEventListener("input", () => {
        state.filter[key] = Math.max(0, parseInt($(id).value, 10) || 0);
        refilter(0);
      });
    };
    number("min-texts", "min_texts");
    number("min-sources", "min_sources");
    // A date that is not YYYY-MM-DD is marked, and filters nothing.
    const since = $("since");
    since.value = "";
    since.addEventListener("input", () => {
      const got = core.date_filter(since.value);
      since.classList.toggle("invalid", !got.valid);
      since.setAttribute("aria-invalid", !got.valid);
      if (got.valid) {
        delete since.dataset.tTitle;
        since.removeAttribute("title");
      } else {
        since.dataset.tTitle = "filters.since.invalid";
        since.title = t("filters.since.invalid");
      }
      if (got.date === state.filter.since) return;
      state.filter.since = got.date;
      refilter(0);
    });
    $("query").value = "";
    $("query").addEventListener("input", () => {
      state.filter.query = $("query").value.trim();
      refilter(0);
    });
    $("undecided").checked = state.filter.undecided;
    $("undecided").addEventListener("change", () => {
      state.filter.undecided = $("undecided").checked;
      refilter(0);
    });
    $("recorded").checked = state.filter.recorded;
    $("recorded").addEventListener("change", () => {
      state.filter.recorded = $("recorded").checked;
      refilter(0);
    });
  }

  // A click on a column's heading sorts by it, a second the other way.
  function set_up_sorting() {
    for (const b of document.querySelectorAll("th button[data-sort]")) {
      b.addEventListener("click", () => {
        const column = b.dataset.sort;
        state.descending =
          column === state.column ? !state.descending : DESCENDING_FIRST.has(column);
        state.column = column;
        refilter(0);
      });
    }
  }

  // The decisions' buttons, keys and bulk choice, and the note.
  function set_up_decisions() {
    const buttons = $("decision-buttons");
    const bulk = $("bulk-decision");
    for (const d of core.DECISIONS.concat([{id: "", key: "u"}])) {
      const b = element("button");
      b.type = "button";
      b.dataset.decision = d.id;
      b.append(element("kbd", "", d.key), " ", worded("span", "decision." + d.id));
      buttons.appendChild(b);
      const option = worded("option", "decision." + d.id);
      option.value = d.id;
      bulk.appendChild(option);
    }
    buttons.addEventListener("click", (e) => {
      const b = e.target.closest("button");
      if (!b) return;
      decide_current(b.dataset.decision);
      b.blur();
    });
    $("bulk").addEventListener("click", decide_all);

    $("note").addEventListener("input", () => {
      const i = current_row();
      const d = i === undefined ? undefined : decision_of(i);
      if (!d) return;
      d.note = $("note").value;
      save();
      const tr = row_element(state.cursor);
      if (tr) fill_decision(tr.querySelector("td.decision"), i);
      if (tr && state.open.has(i)) {
        const next = tr.nextElementSibling;
        if (next && next.classList.contains("contexts")) next.replaceWith(make_contexts(i));
      }
    });
  }

  // A click on a row makes it current; on its button, opens it.
  function set_up_rows() {
    $("rows").addEventListener("click", (e) => {
      const tr = e.target.closest("tr.row");
      if (!tr) return;
      const position = Number(tr.dataset.position);
      if (position !== state.cursor) {
        state.cursor = position;
        mark_current();
      }
      const b = e.target.closest("td.open button");
      if (b) {
        toggle_open(position);
        b.blur(); // so that Enter opens the current row, not this one
      }
    });
  }

  // The page buttons.
  function set_up_pages() {
    $("first-page").addEventListener("click", () => move_to(0));
    $("previous-page").addEventListener("click", () => page_by(-1));
    $("next-page").addEventListener("click", () => page_by(1));
    $("last-page")
      .addEventListener(
        "click", () => move_to((core.page_count(state.rows.length, PAGE_SIZE) - 1) * PAGE_SIZE));
  }

  // The exports, by family, and the import of decisions.
  function set_up_files() {
    $("export-neologisms")
      .addEventListener(
        "click", () => download("neologisms.txt", core.neologisms_file(m, decisions)));
    $("export-not-new")
      .addEventListener("click", () => download("not-new.txt", core.not_new_file(m, decisions)));
    $("export-decisions")
      .addEventListener(
        "click",
        () => download("decisions.tsv", core.decisions_file(core.family_decisions(m, decisions))));
    $("import").addEventListener("change", async (e) => {
      const file = e.target.files[0];
      if (file) await import_file(file);
      e.target.value = "";
    });
  }

  // The keys of the page.
  function set_up_keys() {
    const key_decision = new Map(core.DECISIONS.map((d) => [d.key, d.id]));
    key_decision.set("u", "");
    document.addEventListener("keydown", (e) => {
      if (e.ctrlKey || e.metaKey || e.altKey) return;
      const t = e.target;
      // Fields that take typing keep their keys; boxes and buttons do not.
      if (t.matches && t.matches('input:not([type="checkbox"]), select, textarea')) {
        if (e.key === "Escape" || (e.key === "Enter" && t.id === "note")) t.blur();
        return;
      }
      if (t.closest && t.closest("button") && e.key === "Enter") return;
      let handled = true;
      if (e.key === "j")
        move_to(state.cursor + 1);
      else if (e.key === "k")
        move_to(state.cursor - 1);
      else if (e.key === "o" || e.key === "Enter")
        toggle_open(state.cursor);
      else if (key_decision.has(e.key))
        decide_current(key_decision.get(e.key));
      else if (e.key === "e" && !$("note").disabled)
        $("note").focus();
      else if (e.key === "/")
        $("query").focus();
      else if (e.key === "]")
        page_by(1);
      else if (e.key === "[")
        page_by(-1);
      else
        handled = false;
      if (handled) e.preventDefault();
    });
  }

  // The page to the previous or next one.
  function page_by(delta) {
    move_to((page_number() + delta) * PAGE_SIZE);
  }

  // The keys' help: each key and what it does.
  function fill_keys() {
    const p = $("keys");
    p.textContent = "";
    const kbd = (k) => element("kbd", "", k);
    const keys = [
      [kbd("j"), "/", kbd("k"), " " + t("keys.rows")],
      [kbd("o"), ` ${t("keys.or")} `, kbd("Enter"), " " + t("keys.open")],
      ...core.DECISIONS.map((d) => [kbd(d.key), " " + decision_label(d.id)]),
      [kbd("u"), " " + decision_label("")],
      [kbd("e"), " " + t("keys.note")],
      [kbd("/"), " " + t("keys.search")],
      [kbd("["), "/", kbd("]"), " " + t("keys.page")],
    ];
    keys.forEach((parts, k) => {
      if (k) p.append(" \u00b7 ");
      p.append(...parts);
    });
  }

  // Every text of the page in its language: the elements that name their
  // strings (data-t, data-t-title, data-t-placeholder, data-t-aria-label),
  // the counts (data-n), the keys' help, the rows and the status line.
  function apply_strings() {
    document.documentElement.lang = language.html;
    document.title = t("title", {corpus: data.corpus});
    $("heading").textContent = t("heading", {corpus: data.corpus});
    for (const e of document.querySelectorAll("[data-t]")) {
      e.textContent = t(e.dataset.t, undefined, e.dataset.fallback);
    }
    const attributes =
      [["tTitle", "title"], ["tPlaceholder", "placeholder"], ["tAriaLabel", "aria-label"]];
    for (const [key, attribute] of attributes) {
      const name = "data-" + key.replace(/[A-Z]/g, (c) => "-" + c.toLowerCase());
      for (const e of document.querySelectorAll(`[${name}]`))
        e.setAttribute(attribute, t(e.dataset[key]));
    }
    for (const e of document.querySelectorAll("[data-n]")) e.textContent = n(Number(e.dataset.n));
    fill_keys();
    show_message();
  }

  // The language selector: a change words the whole page again.
  function set_up_language() {
    const select = $("lang");
    for (const l of strings.LANGUAGES) {
      const option = select.appendChild(element("option", "", l.name));
      option.value = l.id;
      option.lang = l.html;
    }
    select.value = language.id;
    select.addEventListener("change", () => {
      language = strings.language(select.value);
      try {
        localStorage.setItem(language_key, language.id);
      } catch {
        // kept for this visit only
      }
      apply_strings();
      render();
    });
  }

  // The reviewer's name, the same for every corpus, kept in the browser.
  function set_up_reviewer() {
    const field = $("reviewer");
    try {
      field.value = localStorage.getItem(reviewer_key) || "";
    } catch (e) {
      message(t("message.reviewer_lost") + e.message, true);
    }
    field.addEventListener("input", () => {
      try {
        localStorage.setItem(reviewer_key, field.value.trim());
      } catch (e) {
        message(t("message.reviewer_lost") + e.message, true);
      }
    });
  }

  function set_up() {
    set_up_language();
    set_up_reviewer();
    set_up_kinds();
    set_up_sources();
    set_up_filters();
    set_up_sorting();
    set_up_decisions();
    set_up_rows();
    set_up_pages();
    set_up_files();
    set_up_keys();
  }

  // Another tab of the same corpus decided: take its decisions, so that
  // neither tab's next save drops the other's.
  window.addEventListener("storage", (e) => {
    if (e.key !== storage_key && e.key !== null) return;
    if (e.key === null || e.newValue === null)
      decisions = new Map();
    else
      read_stored(e.newValue);
    count_decided();
    refilter(state.cursor);
  });

  set_up();
  apply_strings();
  load();
  count_decided();
  refilter(0);
  const when_idle = window.requestIdleCallback || ((f) => setTimeout(f, 200));
  when_idle(() => core.prepare_search(m));
})();
