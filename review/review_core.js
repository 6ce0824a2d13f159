// The review page's pure functions: the families as columns, filtering,
// ordering, paging, the decisions and their files. Nothing here touches the
// document, so that `node --test` runs it as the page does.
"use strict";

const review_core = (() => {
  // The kinds a family may have, in the order the filter lists them and the
  // kind column sorts them; the empty kind first. A kind outside this list
  // is kept as it is written, after them.
  const KINDS =
    ["", "number", "code", "fragment", "foreign", "loan", "name", "inflection", "variant", "typo"];
  // Kinds shown until the reviewer asks for others: the new words and the
  // loans used in Portuguese sentences.
  const SHOWN_KINDS = ["", "loan"];

  // The types of formation (the part of TYPE:PARTS before the colon), in
  // the order the filter lists them; "" is a family with no formation. A
  // type outside this list is kept as it is written, after them.
  const FORMATIONS = ["prefix", "suffix", "compound", "adaptation", ""];

  // The decisions as the files write them, with the key that makes each
  // (the page's strings name them: strings.js, "decision.ID").
  const DECISIONS = [
    {id: "neologism", key: "n"},
    {id: "not-new", key: "x"},
    {id: "typo", key: "t"},
    {id: "name", key: "p"},
    {id: "foreign", key: "f"},
  ];
  const DECISION_IDS = new Set(DECISIONS.map((d) => d.id));

  // decisions.tsv's header; older pages wrote the first four columns only,
  // which read with an empty reviewer.
  const TSV_HEADER = "candidate\tdecision\tnote\tdecided_at\treviewer";
  const TSV_HEADER_4 = "candidate\tdecision\tnote\tdecided_at";

  // Strings in the order of their UTF-8 bytes, which is code point order:
  // UTF-16 code units compare the same way except that the surrogates
  // (U+D800-U+DFFF) stand for code points above every unit from U+E000 on.
  function compare_bytes(a, b) {
    const n = Math.min(a.length, b.length);
    for (let i = 0; i < n; ++i) {
      let x = a.charCodeAt(i);
      let y = b.charCodeAt(i);
      if (x === y) continue;
      if (x >= 0xd800 && y >= 0xd800) {
        x += x >= 0xe000 ? -0x800 : 0x2000;
        y += y >= 0xe000 ? -0x800 : 0x2000;
      }
      return x < y ? -1 : 1;
    }
    return a.length - b.length;
  }

  // Lower case without diacritics: what the text search compares.
  function search_form(s) {
    if (/^[\x00-\x7f]*$/.test(s)) return s.toLowerCase();
    return s.normalize("NFD").replace(/[\u0300-\u036f]/g, "").toLowerCase();
  }

  // TYPE of a formation TYPE:PARTS, "" for none.
  function formation_type(formation) {
    const colon = formation.indexOf(":");
    return colon < 0 ? formation : formation.slice(0, colon);
  }

  // The families of the page's data as columns. Row i is the i-th family of
  // the data, which comes in the program's order (by spread: sources, then
  // texts, then occurrences). A family's members are null when the data
  // leaves them out, the head alone (members_of gives [head] then).
  function make_model(data) {
    const list = data.candidates;
    const n = list.length;
    const m = {
      corpus: data.corpus,
      texts: data.texts,
      size: n,
      candidate: new Array(n),
      count: new Float64Array(n),
      texts_count: new Float64Array(n),
      sources: new Float64Array(n),
      first_date: new Array(n),
      last_date: new Array(n),
      forms: new Array(n),
      kind: new Array(n),
      near: new Array(n),
      contexts: new Array(n),
      members: new Array(n),
      formation: new Array(n),
      formation_type: new Array(n),
      // The record's decisions of each family, one a reviewer, as
      // [reviewer, decision, note, decided_at]; null for none.
      recorded: new Array(n),
      row_of: null,      // made by row_of() when first asked
      candidates: 0,     // the members of every family
      search: null,      // made on the first search
      orders: new Map(), // "column:direction" -> the rows in that order
      kind_names: KINDS.slice(),
      formation_names: FORMATIONS.slice(),
      // The sources of the data's texts, in byte order, and for each row
      // the indices (into source_names) of its contexts' sources, each once.
      source_names: [],
      row_sources: new Array(n),
    };
    const text_source = source_indices(data.texts || [], m.source_names);
    for (let i = 0; i < n; ++i) {
      const c = list[i];
      m.candidate[i] = c[0];
      m.count[i] = c[1];
      m.texts_count[i] = c[2];
      m.sources[i] = c[3];
      m.first_date[i] = c[4];
      m.last_date[i] = c[5];
      m.forms[i] = c[6];
      m.kind[i] = c[7];
      m.near[i] = c[8];
      m.contexts[i] = c[9];
      const members = c[10] && c[10].length ? c[10] : null;
      m.members[i] = members;
      m.candidates += members ? members.length : 1;
      const formation = c[11] || "";
      m.formation[i] = formation;
      m.formation_type[i] = formation && formation_type(formation);
      m.recorded[i] = c[12] && c[12].length ? c[12] : null;
      if (!m.kind_names.includes(c[7])) m.kind_names.push(c[7]);
      if (formation && !m.formation_names.includes(m.formation_type[i]))
        m.formation_names.push(m.formation_type[i]);
      m.row_sources[i] = sources_of(c[9], text_source);
    }
    return m;
  }

  // Fills `names` with the distinct sources of `texts` in byte order, and
  // gives each text's index into it.
  function source_indices(texts, names) {
    const distinct = Array.from(new Set(texts.map((t) => t[1]))).sort(compare_bytes);
    names.push(...distinct);
    const index = new Map(distinct.map((s, k) => [s, k]));
    return texts.map((t) => index.get(t[1]));
  }

  // The sources (indices) of `contexts`, each once; a context of a text out
  // of range has none.
  function sources_of(contexts, text_source) {
    const out = [];
    for (const x of contexts) {
      const s = text_source[x[0]];
      if (s !== undefined && !out.includes(s)) out.push(s);
    }
    return out;
  }

  // How many rows have a context of each source, by index.
  function families_per_source(m) {
    const counts = new Array(m.source_names.length).fill(0);
    for (const list of m.row_sources)
      for (const s of list) ++counts[s];
    return counts;
  }

  // The members of row i's family.
  function members_of(m, i) {
    return m.members[i] || [m.candidate[i]];
  }

  // The row of the family whose head or member is `c`, or undefined. The
  // map is made on the first call, not with the model: on 100,000 rows it
  // takes a tenth of a second, which a page with no decisions never needs.
  function row_of(m, c) {
    if (!m.row_of) {
      m.row_of = new Map();
      for (let i = 0; i < m.size; ++i) {
        const members = m.members[i];
        if (members)
          for (const member of members) m.row_of.set(member, i);
      }
      // A head names its own family, whatever another family lists.
      for (let i = 0; i < m.size; ++i) m.row_of.set(m.candidate[i], i);
    }
    return m.row_of.get(c);
  }

  // The rows in the order of `keys` (whole numbers from 0), ties by row.
  // Each row's key and number are packed into one double, so that the
  // engine's numeric sort, with no comparison function to call, does the
  // work: a tenth of the time of a sort by comparisons on 100,000 rows.
  function sorted_rows(keys, descending) {
    const n = keys.length;
    let max = 0;
    for (let i = 0; i < n; ++i)
      if (keys[i] > max) max = keys[i];
    const scale = 2 ** Math.ceil(Math.log2(n + 1));
    const rows = new Uint32Array(n);
    if ((max + 1) * scale <= Number.MAX_SAFE_INTEGER) {
      const packed = new Float64Array(n);
      for (let i = 0; i < n; ++i) packed[i] = (descending ? max - keys[i] : keys[i]) * scale + i;
      packed.sort();
      for (let i = 0; i < n; ++i) rows[i] = packed[i] % scale;
      return rows;
    }
    for (let i = 0; i < n; ++i) rows[i] = i;
    return rows.sort((a, b) => (descending ? keys[b] - keys[a] : keys[a] - keys[b]) || a - b);
  }

  // The rows in the byte order of their `values`, ties by row. The
  // engine's own comparison is that order for strings without surrogates
  // or code units from U+E000 on, which is most columns, and faster. A
  // column of `few` distinct values (dates, kinds) sorts by their ranks.
  function sorted_by_strings(values, descending, few) {
    const plain = !values.some((v) => /[\ud800-\uffff]/.test(v));
    const compare = plain ? (x, y) => (x < y ? -1 : x > y ? 1 : 0) : compare_bytes;
    if (few) {
      const distinct = new Set(values);
      const rank = new Map();
      Array.from(distinct).sort(compare).forEach((v, k) => rank.set(v, k));
      return sorted_rows(Float64Array.from(values, (v) => rank.get(v)), descending);
    }
    const rows = new Uint32Array(values.length);
    for (let i = 0; i < rows.length; ++i) rows[i] = i;
    const sign = descending ? -1 : 1;
    return rows.sort((a, b) => sign * compare(values[a], values[b]) || a - b);
  }

  // The rows by the rank of each one's value in `names`.
  function sorted_by_rank(values, names, descending) {
    const rank = new Map(names.map((v, k) => [v, k]));
    return sorted_rows(Float64Array.from(values, (v) => rank.get(v)), descending);
  }

  // The sortable columns: each orders every row, ascending or not.
  const numbers = (column) => (m, descending) => sorted_rows(m[column], descending);
  const strings = (values_of, few) => (m, descending) =>
    sorted_by_strings(values_of(m), descending, few);
  const COLUMNS = {
    // The data's order is the rows' own: nothing to sort.
    rank: (m, descending) =>
      Uint32Array.from({length: m.size}, (_, i) => (descending ? m.size - 1 - i : i)),
    count: numbers("count"),
    texts: numbers("texts_count"),
    sources: numbers("sources"),
    first_date: strings((m) => m.first_date, true),
    last_date: strings((m) => m.last_date, true),
    candidate: strings((m) => m.candidate),
    forms: strings((m) => m.forms.map((f) => f.join(" "))),
    formation: strings((m) => m.formation),
    kind: (m, descending) => sorted_by_rank(m.kind, m.kind_names, descending),
    near: strings((m) => m.near),
  };

  // Every row ordered by `column`, `descending` or not; ties keep the data's
  // order. Kept in the model, so that a column sorts once.
  function order(m, column, descending) {
    const key = column + ":" + (descending ? "d" : "a");
    let rows = m.orders.get(key);
    if (!rows) {
      rows = COLUMNS[column](m, descending);
      m.orders.set(key, rows);
    }
    return rows;
  }

  // Makes what the text search looks in, once: the page does it when idle
  // after its first rows, so that the first search does not wait for it.
  function prepare_search(m) {
    if (m.search) return;
    m.search = new Array(m.size);
    for (let i = 0; i < m.size; ++i) {
      // The head, the other members and the forms.
      let s = m.candidate[i];
      for (const member of m.members[i] || [])
        if (member !== m.candidate[i]) s += " " + member;
      m.search[i] = search_form(s + " " + m.forms[i].join(" "));
    }
  }

  // The filter that shows what a reviewer sees first.
  function default_filter() {
    return {
      kinds: new Set(SHOWN_KINDS),
      formations: null, // a Set of formation types; null: every one
      sources: null,    // a Set of source indices, any of which a context has; null: any
      min_texts: 0,
      min_sources: 0,
      since: "", // YYYY-MM-DD (see date_filter): first date on or after it
      query: "", // a piece of the head, of a member or of one of the forms
      undecided: false,
      // Families decided in the record, hidden until asked for.
      recorded: false,
    };
  }

  // The decision shown on row i: that of its head, else that of its first
  // member that has one (kept by an older page, whose rows were single
  // candidates), as {key, d}; undefined when there is none. `decisions` is
  // a Map keyed by candidate.
  function family_decision(m, i, decisions) {
    if (!decisions.size) return undefined;
    const head = m.candidate[i];
    let d = decisions.get(head);
    if (d) return {key: head, d};
    const members = m.members[i];
    if (!members) return undefined;
    for (const member of members) {
      d = decisions.get(member);
      if (d) return {key: member, d};
    }
    return undefined;
  }

  // The decisions of row i: each reviewer's latest in the record, with
  // the page's own (of `decisions`) on top of that of its reviewer, marked
  // `local` unless the record holds it already; and the row's decision:
  // the one they agree on, "disputed" where they differ, or undefined.
  function row_decisions(m, i, decisions) {
    const each = [];
    for (const [reviewer, decision, note, decided_at] of m.recorded[i] || [])
      each.push({reviewer, decision, note, decided_at, local: false});
    const own = family_decision(m, i, decisions);
    if (own) {
      const d = own.d;
      const reviewer = d.reviewer || "";
      const at = each.findIndex((e) => e.reviewer === reviewer);
      const local = at < 0 || each[at].decided_at !== d.decided_at ||
        each[at].decision !== d.decision || each[at].note !== d.note;
      const mine = {reviewer, decision: d.decision, note: d.note, decided_at: d.decided_at, local};
      if (at < 0)
        each.push(mine);
      else
        each[at] = mine;
    }
    let decision;
    for (const e of each)
      decision = decision === undefined || decision === e.decision ? e.decision : "disputed";
    return {decision, each, local: each.some((e) => e.local)};
  }

  // The rows with a decision, and how many decisions are of candidates that
  // are on no row.
  function count_decided(m, decisions) {
    const rows = new Set();
    for (let i = 0; i < m.size; ++i)
      if (m.recorded[i]) rows.add(i);
    let elsewhere = 0;
    for (const c of decisions.keys()) {
      const i = row_of(m, c);
      if (i === undefined)
        ++elsewhere;
      else
        rows.add(i);
    }
    return {rows: rows.size, elsewhere};
  }

  // Sets (or, with `d` undefined, clears) the decision of row i: kept under
  // its head, and none left under its other members, so that the family has
  // one decision.
  function decide(m, i, decisions, d) {
    const head = m.candidate[i];
    for (const member of m.members[i] || [])
      if (member !== head) decisions.delete(member);
    if (d)
      decisions.set(head, d);
    else
      decisions.delete(head);
  }

  // The decisions as the exports write them: one per family, under its
  // head (the decision its row shows); those of candidates on no row as
  // they are.
  function family_decisions(m, decisions) {
    const out = new Map();
    const done = new Set();
    for (const [c, d] of decisions) {
      const i = row_of(m, c);
      if (i === undefined) {
        if (!out.has(c)) out.set(c, d);
      } else if (!done.has(i)) {
        done.add(i);
        out.set(m.candidate[i], family_decision(m, i, decisions).d);
      }
    }
    return out;
  }

  // The rows of `ordered` that pass `filter`, in that order, and how many
  // more would pass but for their kind. `decisions` is a Map keyed by
  // candidate.
  function filter_rows(m, ordered, filter, decisions) {
    const rows = [];
    let hidden_by_kind = 0;
    let hidden_recorded = 0;
    const query = filter.query ? search_form(filter.query) : "";
    if (query) prepare_search(m);
    const min_texts = filter.min_texts || 0;
    const min_sources = filter.min_sources || 0;
    const since = filter.since || "";
    const formations = filter.formations;
    const sources = filter.sources;
    for (let k = 0; k < ordered.length; ++k) {
      const i = ordered[k];
      if (m.texts_count[i] < min_texts || m.sources[i] < min_sources) continue;
      if (since && m.first_date[i] < since) continue;
      if (formations && !formations.has(m.formation_type[i])) continue;
      if (sources && !m.row_sources[i].some((x) => sources.has(x))) continue;
      if (query && !m.search[i].includes(query)) continue;
      if (filter.undecided && (m.recorded[i] || family_decision(m, i, decisions))) continue;
      if (!filter.recorded && m.recorded[i]) {
        ++hidden_recorded;
        continue;
      }
      if (!filter.kinds.has(m.kind[i])) {
        ++hidden_by_kind;
        continue;
      }
      rows.push(i);
    }
    return {rows, hidden_by_kind, hidden_recorded};
  }

  // How many pages `count` rows make, at least one.
  function page_count(count, page_size) {
    return Math.max(1, Math.ceil(count / page_size));
  }

  // The rows of page `page` (0-based, brought into range) and that page.
  function page_of(rows, page, page_size) {
    const last = page_count(rows.length, page_size) - 1;
    const p = Math.min(Math.max(0, page), last);
    return {page: p, rows: rows.slice(p * page_size, (p + 1) * page_size)};
  }

  // What the date filter's field holds, `text`, as {date, valid}: a date
  // written YYYY-MM-DD (spaces around it ignored) that the calendar has is
  // valid and filters; an empty field is valid and filters nothing; any
  // other text is not valid, and filters nothing either.
  function date_filter(text) {
    const s = text.trim();
    if (!s) return {date: "", valid: true};
    const got = /^(\d{4})-(\d{2})-(\d{2})$/.exec(s);
    if (!got) return {date: "", valid: false};
    const [year, month, day] = [Number(got[1]), Number(got[2]), Number(got[3])];
    const days = new Date(Date.UTC(year, month, 0)).getUTCDate(); // of that month
    if (month < 1 || month > 12 || day < 1 || day > days) return {date: "", valid: false};
    return {date: s, valid: true};
  }

  // A decided_at stamp: ISO 8601 in UTC, to the second.
  function stamp(date) {
    return date.toISOString().replace(/\.\d{3}Z$/, "Z");
  }

  // A field as the summary writes it: quoted, with the inner quotes
  // doubled, when it holds a double quote, a tab, a CR or a LF.
  function tsv_field(s) {
    return /["\t\r\n]/.test(s) ? '"' + s.replace(/"/g, '""') + '"' : s;
  }

  // The candidates of `decisions` (a Map of candidate -> {decision, note,
  // decided_at}) in byte order.
  function sorted_candidates(decisions, keep) {
    const out = [];
    for (const [candidate, d] of decisions)
      if (keep(d.decision)) out.push(candidate);
    return out.sort(compare_bytes);
  }

  function lines(list) {
    return list.map((s) => s + "\n").join("");
  }

  // The word list of the families whose decision passes `keep`: each
  // family's head and members (all of a family's forms leave the next run
  // that reads the list), and the candidates on no row as they are; each
  // word once, in byte order.
  function word_list(m, decisions, keep) {
    const words = new Set();
    for (const [c, d] of family_decisions(m, decisions)) {
      if (!keep(d.decision)) continue;
      words.add(c);
      const i = row_of(m, c);
      if (i !== undefined)
        for (const member of members_of(m, i)) words.add(member);
    }
    return lines(Array.from(words).sort(compare_bytes));
  }

  // neologisms.txt: the families decided neologism, one word a line.
  function neologisms_file(m, decisions) {
    return word_list(m, decisions, (d) => d === "neologism");
  }

  // not-new.txt: the families decided otherwise.
  function not_new_file(m, decisions) {
    return word_list(m, decisions, (d) => d !== "neologism");
  }

  // decisions.tsv: the header, then one line per decision, as `decisions`
  // holds them (the page keeps its decisions in this form); the export
  // gives it family_decisions().
  function decisions_file(decisions) {
    let out = TSV_HEADER + "\n";
    for (const c of sorted_candidates(decisions, () => true)) {
      const d = decisions.get(c);
      out +=
        [c, d.decision, d.note, d.decided_at, d.reviewer || ""].map(tsv_field).join("\t") + "\n";
    }
    return out;
  }

  // A fault of a tab-separated file: an Error whose `fault` is as
  // parse_decisions gives them.
  function tsv_error(key, line) {
    const e = new Error(`line ${line}: ${key}`);
    e.fault = {key, line};
    return e;
  }

  // Tab-separated records: fields in double quotes may hold tabs, line
  // ends and doubled quotes; records end in LF or CR LF, the last one
  // maybe in nothing. Each record is its fields and its 1-based line.
  function parse_tsv(text) {
    const records = [];
    let fields = [];
    let field = "";
    let line = 1;
    let record_line = 1;
    let i = 0;
    const n = text.length;
    const separator = /[\t\n\r]/g;
    if (text.charCodeAt(0) === 0xfeff) i = 1;
    while (i < n) {
      let c = text[i];
      if (c === '"' && field === "") {
        // A quoted field, up to the quote that no quote follows.
        ++i;
        for (;;) {
          const q = text.indexOf('"', i);
          if (q < 0) throw tsv_error("open_quote", record_line);
          const part = text.slice(i, q);
          field += part;
          for (const ch of part)
            if (ch === "\n") ++line;
          if (text[q + 1] === '"') {
            field += '"';
            i = q + 2;
          } else {
            i = q + 1;
            break;
          }
        }
        c = text[i];
        if (i < n && c !== "\t" && c !== "\n" && !(c === "\r" && text[i + 1] === "\n")) {
          throw tsv_error("after_quote", record_line);
        }
        continue;
      }
      if (c === "\t") {
        fields.push(field);
        field = "";
        ++i;
      } else if (c === "\n" || (c === "\r" && text[i + 1] === "\n")) {
        fields.push(field);
        records.push({fields, line: record_line});
        fields = [];
        field = "";
        i += c === "\n" ? 1 : 2;
        record_line = ++line;
      } else {
        separator.lastIndex = i + 1; // a lone CR is text
        const found = separator.exec(text);
        const end = found ? found.index : n;
        field += text.slice(i, end);
        i = end;
      }
    }
    if (field !== "" || fields.length) {
      fields.push(field);
      records.push({fields, line: record_line});
    }
    return records;
  }

  // The decisions of a decisions.tsv: a Map as `decisions` holds them, and
  // a fault for each line left out, {key, line, ...} (the page words it
  // with strings.js's "error.KEY", which the other fields fill). Accepts
  // "not new" for "not-new".
  function parse_decisions(text) {
    const decisions = new Map();
    const errors = [];
    let records;
    try {
      records = parse_tsv(text);
    } catch (e) {
      if (!e.fault) throw e;
      return {decisions, errors: [e.fault]};
    }
    const header = records.length ? records[0].fields.join("\t") : "";
    const columns = header === TSV_HEADER ? 5 : header === TSV_HEADER_4 ? 4 : 0;
    if (!columns) {
      return {
        decisions,
        errors: [{key: "header", line: 1, header: TSV_HEADER.replace(/\t/g, " ")}]
      };
    }
    for (const {fields, line} of records.slice(1)) {
      if (fields.length === 1 && fields[0] === "") continue;
      if (fields.length !== columns) {
        errors.push({key: "fields", line, n: fields.length, columns});
        continue;
      }
      const [candidate, given, note, decided_at, reviewer = ""] = fields;
      const decision = given === "not new" ? "not-new" : given;
      if (!candidate) {
        errors.push({key: "no_candidate", line});
      } else if (!DECISION_IDS.has(decision)) {
        errors.push({key: "decision", line, decision: given});
      } else {
        decisions.set(candidate, {decision, note, decided_at, reviewer});
      }
    }
    return {decisions, errors};
  }

  return {
    KINDS,
    SHOWN_KINDS,
    FORMATIONS,
    DECISIONS,
    TSV_HEADER,
    TSV_HEADER_4,
    compare_bytes,
    search_form,
    formation_type,
    make_model,
    members_of,
    row_of,
    sorted_rows,
    order,
    prepare_search,
    default_filter,
    family_decision,
    row_decisions,
    count_decided,
    decide,
    family_decisions,
    filter_rows,
    page_count,
    page_of,
    families_per_source,
    date_filter,
    stamp,
    tsv_field,
    neologisms_file,
    not_new_file,
    decisions_file,
    parse_tsv,
    parse_decisions,
  };
})();

if (typeof module !== "undefined") module.exports = review_core;
