// Every string the review page shows, in each of its languages: `pt`
// (Brazilian Portuguese, the page's own) and `en`. Both tables have the same
// keys, and a value's {name} places are filled by format(). Kinds,
// formations and decisions are named by their program values (`kind.loan`,
// `decision.not-new`): the data and the exports keep those, only what is
// shown is translated.
"use strict";

const review_strings = (() => {
  // The languages, each named in itself, as the selector lists them; the
  // first is the page's default.
  const LANGUAGES = [
    {id: "pt", name: "portugu\u00eas (Brasil)", html: "pt-BR", locale: "pt-BR"},
    {id: "en", name: "English", html: "en", locale: "en"},
  ];

  const pt = {
    "title": "Revis\u00e3o: {corpus}",
    "heading": "Revis\u00e3o de {corpus}",
    "language": "Idioma",
    "status":
      "{families} fam\u00edlias de {candidates} candidatos \u00b7 {shown} mostradas \u00b7 " +
      "{hidden} ocultas pelo tipo \u00b7 {decided} decididas",
    "status.elsewhere": " (e {n} de candidatos fora desta p\u00e1gina)",
    "status.left_out": "Nesta p\u00e1gina: ",
    "left_out": "{n} fam\u00edlias fora desta p\u00e1gina (o resumo do corpus lista todas)",

    "filters.kinds": "Tipos mostrados",
    "filters.formations": "Forma\u00e7\u00f5es mostradas",
    "filters.sources": "Fontes mostradas",
    "filters.sources.all": "todas",
    "filters.sources.none": "nenhuma",
    "filters.min_texts.before": "Em pelo menos",
    "filters.min_texts.after": "textos",
    "filters.min_sources.before": "Em pelo menos",
    "filters.min_sources.after": "fontes",
    "filters.since": "Vista pela primeira vez em ou depois de",
    "filters.since.placeholder": "AAAA-MM-DD",
    "filters.since.invalid": "Uma data como AAAA-MM-DD: esta n\u00e3o filtra",
    "filters.query": "Busca",
    "filters.query.placeholder": "fam\u00edlia, membro ou forma",
    "filters.undecided": "S\u00f3 as n\u00e3o decididas",
    "filters.recorded": "Tamb\u00e9m as decididas no registro",
    "decide.reviewer": "Revisor",
    "decision.disputed": "disputada",
    "decisions.pending": "ainda n\u00e3o est\u00e1 no registro",
    "decisions.label": "Decis\u00f5es: ",
    "decisions.no_reviewer": "(sem revisor)",
    "status.hidden_recorded": " \u00b7 {n} decididas no registro ocultas",
    "message.reviewer_lost": "O nome do revisor n\u00e3o pode ser guardado neste navegador: ",
    "source.none": "sem fonte",

    "decide": "Decis\u00f5es",
    "decide.current": "Linha atual:",
    "decide.note": "Nota",
    "decide.note.placeholder": "decida antes",
    "decide.bulk": "Todas as linhas mostradas como",
    "decide.bulk.button": "Decidir {n} linhas",
    "decide.bulk.confirm": "Decidir todas as {n} linhas mostradas como {decision}?",
    "decide.bulk.done": "{n} linhas decididas como {decision}.",
    "export": "Exportar:",
    "import": "Importar decisions.tsv\u2026",

    "help":
      "Cada linha \u00e9 uma fam\u00edlia de palavras: sua cabe\u00e7a (o lema presumido) e, " +
      "quando aberta, seus membros e contextos. As linhas v\u00eam na ordem do programa, " +
      "pela difus\u00e3o: primeiro as usadas em mais fontes, depois em mais textos, depois " +
      "mais vezes; um clique no t\u00edtulo de uma coluna ordena por ela, um segundo " +
      "clique no sentido inverso, e # volta \u00e0 ordem do programa. Uma decis\u00e3o vale " +
      "para a fam\u00edlia inteira. O filtro por fonte mostra uma fam\u00edlia quando " +
      "algum dos seus contextos \u00e9 de uma das fontes marcadas.",
    "keys.rows": "linha seguinte/anterior",
    "keys.or": "ou",
    "keys.open": "abrir/fechar",
    "keys.note": "nota",
    "keys.search": "busca",
    "keys.page": "p\u00e1gina",

    "column.count": "Ocorr\u00eancias",
    "column.texts": "Textos",
    "column.sources": "Fontes",
    "column.first_date": "Primeira",
    "column.last_date": "\u00daltima",
    "column.candidate": "Fam\u00edlia",
    "column.forms": "Formas",
    "column.formation": "Forma\u00e7\u00e3o",
    "column.kind": "Tipo",
    "column.near": "Vizinha",
    "column.decision": "Decis\u00e3o",
    "row.open": "contextos",
    "row.members": "Membros: ",
    "row.note": "Nota: ",
    "row.no_context": "Nenhum contexto registrado.",

    "pages": "P\u00e1ginas",
    "pages.page": "P\u00e1gina {page} de {pages}",
    "pages.first": "primeira p\u00e1gina",
    "pages.previous": "p\u00e1gina anterior",
    "pages.next": "p\u00e1gina seguinte",
    "pages.last": "\u00faltima p\u00e1gina",

    "kind.": "nenhum",
    "kind.number": "n\u00famero",
    "kind.code": "c\u00f3digo",
    "kind.fragment": "fragmento",
    "kind.foreign": "estrangeiro",
    "kind.loan": "empr\u00e9stimo",
    "kind.name": "nome",
    "kind.inflection": "flex\u00e3o",
    "kind.variant": "variante",
    "kind.typo": "erro de digita\u00e7\u00e3o",
    "formation.": "nenhuma",
    "formation.prefix": "prefixo",
    "formation.suffix": "sufixo",
    "formation.compound": "composto",
    "formation.adaptation": "adapta\u00e7\u00e3o",
    "decision.": "n\u00e3o decidida",
    "decision.neologism": "neologismo",
    "decision.not-new": "n\u00e3o \u00e9 novo",
    "decision.typo": "erro de digita\u00e7\u00e3o",
    "decision.name": "nome",
    "decision.foreign": "estrangeiro",

    "message.no_storage": "As decis\u00f5es n\u00e3o podem ser guardadas neste navegador: {error}",
    "message.stored_unreadable": "Decis\u00f5es guardadas em parte ileg\u00edveis: {error}",
    "message.not_kept": "Decis\u00f5es n\u00e3o guardadas ({error}): exporte decisions.tsv",
    "message.file": "{file}: {error}",
    "message.imported.one": "{file}: {n} decis\u00e3o importada",
    "message.imported.other": "{file}: {n} decis\u00f5es importadas",
    "message.left_out.one": "; {n} linha deixada de fora: {errors}",
    "message.left_out.other": "; {n} linhas deixadas de fora: {errors}",
    "error.header": "linha {line}: n\u00e3o \u00e9 o cabe\u00e7alho \"{header}\"",
    "error.fields": "linha {line}: {n} campos em vez de {columns}",
    "error.no_candidate": "linha {line}: nenhum candidato",
    "error.decision": "linha {line}: decis\u00e3o desconhecida \"{decision}\"",
    "error.open_quote": "linha {line}: um campo entre aspas n\u00e3o termina",
    "error.after_quote": "linha {line}: texto depois de um campo entre aspas",
  };

  const en = {
    "title": "Review: {corpus}",
    "heading": "Review of {corpus}",
    "language": "Language",
    "status": "{families} families of {candidates} candidates \u00b7 {shown} shown \u00b7 " +
      "{hidden} hidden by kind \u00b7 {decided} decided",
    "status.elsewhere": " (and {n} of candidates not on this page)",
    "status.left_out": "On this page: ",
    "left_out": "{n} families not on this page (the corpus summary lists every one)",

    "filters.kinds": "Kinds shown",
    "filters.formations": "Formations shown",
    "filters.sources": "Sources shown",
    "filters.sources.all": "all",
    "filters.sources.none": "none",
    "filters.min_texts.before": "In at least",
    "filters.min_texts.after": "texts",
    "filters.min_sources.before": "In at least",
    "filters.min_sources.after": "sources",
    "filters.since": "First seen on or after",
    "filters.since.placeholder": "YYYY-MM-DD",
    "filters.since.invalid": "A date as YYYY-MM-DD: this one does not filter",
    "filters.query": "Search",
    "filters.query.placeholder": "family, member or form",
    "filters.undecided": "Undecided only",
    "filters.recorded": "Decided in the record too",
    "decide.reviewer": "Reviewer",
    "decision.disputed": "disputed",
    "decisions.pending": "not yet in the record",
    "decisions.label": "Decisions: ",
    "decisions.no_reviewer": "(no reviewer)",
    "status.hidden_recorded": " \u00b7 {n} decided in the record hidden",
    "message.reviewer_lost": "The reviewer's name cannot be kept in this browser: ",
    "source.none": "no source",

    "decide": "Decisions",
    "decide.current": "Current row:",
    "decide.note": "Note",
    "decide.note.placeholder": "decide first",
    "decide.bulk": "Every shown row as",
    "decide.bulk.button": "Decide {n} rows",
    "decide.bulk.confirm": "Decide all {n} shown rows as {decision}?",
    "decide.bulk.done": "{n} rows decided as {decision}.",
    "export": "Export:",
    "import": "Import decisions.tsv\u2026",

    "help": "A row is a word family: its head (the guessed lemma), and its members and " +
      "contexts when it is opened. Rows come in the program's order, by spread: used in " +
      "more sources first, then in more texts, then more often; a click on a column's " +
      "heading sorts by it, a second click the other way, and # brings back the " +
      "program's order. A decision applies to the whole family. The filter by source " +
      "shows a family when any of its contexts is from one of the sources checked.",
    "keys.rows": "next/previous row",
    "keys.or": "or",
    "keys.open": "open/close",
    "keys.note": "note",
    "keys.search": "search",
    "keys.page": "page",

    "column.count": "Count",
    "column.texts": "Texts",
    "column.sources": "Sources",
    "column.first_date": "First",
    "column.last_date": "Last",
    "column.candidate": "Family",
    "column.forms": "Forms",
    "column.formation": "Formation",
    "column.kind": "Kind",
    "column.near": "Near",
    "column.decision": "Decision",
    "row.open": "contexts",
    "row.members": "Members: ",
    "row.note": "Note: ",
    "row.no_context": "No context recorded.",

    "pages": "Pages",
    "pages.page": "Page {page} of {pages}",
    "pages.first": "first page",
    "pages.previous": "previous page",
    "pages.next": "next page",
    "pages.last": "last page",

    "kind.": "none",
    "kind.number": "number",
    "kind.code": "code",
    "kind.fragment": "fragment",
    "kind.foreign": "foreign",
    "kind.loan": "loan",
    "kind.name": "name",
    "kind.inflection": "inflection",
    "kind.variant": "variant",
    "kind.typo": "typo",
    "formation.": "none",
    "formation.prefix": "prefix",
    "formation.suffix": "suffix",
    "formation.compound": "compound",
    "formation.adaptation": "adaptation",
    "decision.": "undecided",
    "decision.neologism": "neologism",
    "decision.not-new": "not new",
    "decision.typo": "typo",
    "decision.name": "name",
    "decision.foreign": "foreign",

    "message.no_storage": "Decisions cannot be kept in this browser: {error}",
    "message.stored_unreadable": "Stored decisions partly unreadable: {error}",
    "message.not_kept": "Decisions not kept ({error}): export decisions.tsv",
    "message.file": "{file}: {error}",
    "message.imported.one": "{file}: {n} decision imported",
    "message.imported.other": "{file}: {n} decisions imported",
    "message.left_out.one": "; {n} line left out: {errors}",
    "message.left_out.other": "; {n} lines left out: {errors}",
    "error.header": "line {line}: not the header \"{header}\"",
    "error.fields": "line {line}: {n} fields instead of {columns}",
    "error.no_candidate": "line {line}: no candidate",
    "error.decision": "line {line}: unknown decision \"{decision}\"",
    "error.open_quote": "line {line}: a quoted field does not end",
    "error.after_quote": "line {line}: text after a quoted field",
  };

  const TABLES = {pt, en};

  // `template` with each {name} replaced by values[name]; a name that
  // `values` lacks is left as it is written.
  function format(template, values) {
    return template.replace(
      /\{(\w+)\}/g, (whole, name) => (values && name in values ? String(values[name]) : whole));
  }

  // The language of `id`, the default one when there is no such language.
  function language(id) {
    return LANGUAGES.find((l) => l.id === id) || LANGUAGES[0];
  }

  // The string of `key` in language `id`, formatted with `values`. A key
  // that the table lacks (a kind or formation newer than the page) is
  // shown as `fallback`, else as the key.
  function text(id, key, values, fallback) {
    const table = TABLES[language(id).id];
    if (!(key in table)) return fallback === undefined ? key : fallback;
    return format(table[key], values);
  }

  return {LANGUAGES, TABLES, format, language, text};
})();

if (typeof module !== "undefined") module.exports = review_strings;
