// The review page in the browser: draws a page of rows at a time, answers
// the filters, the sorting, the keys and the decisions, keeps the decisions
// in localStorage and makes the exports. Data reaches the document only
// through textContent.
(() => {
  const core = review_core;
  const PAGE_SIZE = 100;
  const COLUMN_COUNT = 13;
  // Columns that sort the largest or latest first on their first click.
  const DESCENDING_FIRST = new Set(["count", "texts", "sources", "first_date", "last_date"]);

  const $ = (id) => document.getElementById(id);
  const data = JSON.parse($("review-data").textContent);
  const m = core.make_model(data);
  const storage_key = "neocand-review:" + data.corpus;
  const label_of = new Map(core.DECISIONS.map((d) => [d.id, d.label]));
  // The strings of the record's decisions and of the reviewer's name.
  const TEXT = {
    disputed: "disputed",
    pending: "not yet in the record",
    decisions: "Decisions: ",
    no_reviewer: "(no reviewer)",
    hidden_recorded: (n) => ` \u00b7 ${n} decided in the record hidden`,
    reviewer_lost: "The reviewer's name cannot be kept in this browser: ",
  };
  label_of.set("disputed", TEXT.disputed);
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

  function message(text, error) {
    const p = $("message");
    p.textContent = text;
    p.className = error ? "error" : "";
  }

  function load() {
    let text = null;
    try {
      text = localStorage.getItem(storage_key);
    } catch (e) {
      message("Decisions cannot be kept in this browser: " + e.message, true);
    }
    if (text) read_stored(text);
  }

  function read_stored(text) {
    const got = core.parse_decisions(text);
    decisions = got.decisions;
    if (got.errors.length) message(`Stored decisions partly unreadable: ${got.errors[0]}`, true);
  }

  function save() {
    try {
      localStorage.setItem(storage_key, core.decisions_file(decisions));
    } catch (e) {
      message("Decisions not kept (" + e.message + "): export decisions.tsv", true);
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
    td.appendChild(element("span", "badge decision-" + got.decision, label_of.get(got.decision)));
    const note = got.each.length === 1 ? got.each[0].note : "";
    if (note) td.appendChild(element("span", "note", note));
    if (got.local) {
      // A mark of its own, drawn by the style sheet, named for a reader.
      const mark = td.appendChild(element("span", "pending-mark"));
      mark.title = TEXT.pending;
      mark.setAttribute("role", "img");
      mark.setAttribute("aria-label", TEXT.pending);
    }
  }

  // Each reviewer's decision, in an opened row of a family the record has
  // decided.
  function fill_decisions(td, i) {
    if (!m.recorded[i]) return;
    td.appendChild(element("p", "label", TEXT.decisions));
    const list = td.appendChild(element("ul", "decisions"));
    for (const e of core.row_decisions(m, i, decisions).each) {
      const li = list.appendChild(element("li"));
      li.append(`${e.reviewer || TEXT.no_reviewer}: `);
      li.appendChild(element("span", "badge decision-" + e.decision, label_of.get(e.decision)));
      li.append(` ${e.decided_at}`);
      if (e.note) li.appendChild(element("span", "note", e.note));
      if (e.local) li.appendChild(element("span", "pending", TEXT.pending));
    }
  }

  function make_row(i, position) {
    const tr = element("tr", "row");
    tr.dataset.position = position;
    const open = element("button", "", state.open.has(i) ? "\u25BE" : "\u25B8");
    open.type = "button";
    open.setAttribute("aria-expanded", state.open.has(i));
    open.setAttribute("aria-label", "contexts");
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
    cell(tr, "formation", m.formation[i]);
    const kind = cell(tr, "kind");
    if (m.kind[i]) kind.appendChild(element("span", "badge kind-" + m.kind[i], m.kind[i]));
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
      p.append(element("span", "label", "Members: "), members.join(", "));
    }
    fill_decisions(td, i);
    const list = m.contexts[i];
    if (!list.length) {
      td.appendChild(element("p", "", "No context recorded."));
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
    $("page").textContent = `Page ${page + 1} of ${pages}`;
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
    const n = (x) => x.toLocaleString("en");
    let text = `${n(m.size)} families of ${n(m.candidates)} candidates \u00b7 `;
    text += `${n(state.rows.length)} shown \u00b7 `;
    text += `${n(state.hidden_by_kind)} hidden by kind \u00b7 ${n(state.decided_here)} decided`;
    if (state.hidden_recorded) text += TEXT.hidden_recorded(n(state.hidden_recorded));
    const elsewhere = state.elsewhere;
    if (elsewhere) text += ` (and ${n(elsewhere)} of candidates not on this page)`;
    $("status").textContent = text;
    $("bulk-count").textContent = n(state.rows.length);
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
    note.placeholder = d ? "" : "decide first";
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
    const label = decision ? label_of.get(decision) : "undecided";
    const n = state.rows.length;
    if (!n || !window.confirm(`Decide all ${n.toLocaleString("en")} shown rows as ${label}?`))
      return;
    for (const i of state.rows) set_decision(i, decision);
    save();
    refilter(state.filter.undecided ? 0 : state.cursor);
    message(`${n.toLocaleString("en")} rows decided as ${label}.`);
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
      message(`${file.name}: ${e.message}`, true);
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
    const n = got.decisions.size;
    let said = `${file.name}: ${n.toLocaleString("en")} decision${n === 1 ? "" : "s"} imported`;
    const e = got.errors;
    if (e.length) {
      said +=
        `; ${e.length} line${e.length === 1 ? "" : "s"} left out: ${e.slice(0, 3).join("; ")}`;
      if (e.length > 3) said += "; \u2026";
    }
    message(said, got.errors.length > 0);
  }

  // A box for each of `names`, with how many families have it (`values`
  // holds each row's), checked when `shown` has it; a change updates
  // `shown` and filters again.
  function set_up_boxes(fieldset, attribute, names, values, shown) {
    const per_name = new Map(names.map((k) => [k, 0]));
    for (let i = 0; i < m.size; ++i) per_name.set(values[i], per_name.get(values[i]) + 1);
    for (const name of names) {
      const label = element("label");
      const box = element("input");
      box.type = "checkbox";
      box.dataset[attribute] = name;
      box.checked = shown.has(name);
      label.append(box, ` ${name || "none"} (${per_name.get(name).toLocaleString("en")})`);
      fieldset.appendChild(label);
    }
    fieldset.addEventListener("change", (e) => {
      const name = e.target.dataset[attribute];
      if (e.target.checked)
        shown.add(name);
      else
        shown.delete(name);
      refilter(0);
    });
  }

  // The kinds' boxes, and the formations', every formation shown at first.
  function set_up_kinds() {
    set_up_boxes($("kinds"), "kind", m.kind_names, m.kind, state.filter.kinds);
    state.filter.formations = new Set(m.formation_names);
    set_up_boxes(
      $("formations"), "formation", m.formation_names, m.formation_type, state.filter.formations);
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
    $("since").value = "";
    $("since").addEventListener("input", () => {
      state.filter.since = $("since").value;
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
    const keys = $("decision-keys");
    const bulk = $("bulk-decision");
    for (const d of core.DECISIONS.concat([{id: "", label: "undecided", key: "u"}])) {
      const b = element("button");
      b.type = "button";
      b.dataset.decision = d.id;
      b.append(element("kbd", "", d.key), " " + d.label);
      buttons.appendChild(b);
      if (d.id) {
        keys.append(element("kbd", "", d.key), ` ${d.label} \u00b7 `);
      }
      const option = element("option", "", d.label);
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

  // The reviewer's name, the same for every corpus, kept in the browser.
  function set_up_reviewer() {
    const field = $("reviewer");
    try {
      field.value = localStorage.getItem(reviewer_key) || "";
    } catch (e) {
      message(TEXT.reviewer_lost + e.message, true);
    }
    field.addEventListener("input", () => {
      try {
        localStorage.setItem(reviewer_key, field.value.trim());
      } catch (e) {
        message(TEXT.reviewer_lost + e.message, true);
      }
    });
  }

  function set_up() {
    $("corpus").textContent = data.corpus;
    set_up_reviewer();
    set_up_kinds();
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
  load();
  count_decided();
  refilter(0);
  const when_idle = window.requestIdleCallback || ((f) => setTimeout(f, 200));
  when_idle(() => core.prepare_search(m));
})();
