#include "review_page.h"

#include <cstdint>
#include <string_view>
#include <vector>

#include "review_assets.h"
#include "text_out.h"

namespace neocand {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// `s` as HTML text: valid UTF-8 with '&', '<', '>' and '"' as entities.
void append_html_text(std::string_view s, std::string& out) {
  while (!s.empty()) {
    const utf8_char c = next_utf8(s);
    if (!c.valid) {
      out += replacement;
    } else if (s[0] == '&') {
      out += "&amp;";
    } else if (s[0] == '<') {
      out += "&lt;";
    } else if (s[0] == '>') {
      out += "&gt;";
    } else if (s[0] == '"') {
      out += "&quot;";
    } else {
      out.append(s.data(), c.length);
    }
    s.remove_prefix(c.length);
  }
}

void append_text(const review_text& t, std::string& out) {
  out += '[';
  append_json_string(out, t.path);
  out += ',';
  append_json_string(out, t.source);
  out += ',';
  append_json_string(out, t.date);
  out += ']';
}

void append_strings(const std::vector<std::string>& list, std::string& out) {
  out += '[';
  for (std::size_t k = 0; k < list.size(); ++k) {
    if (k) out += ',';
    append_json_string(out, list[k]);
  }
  out += ']';
}

// Whether the family is its head alone, which the page takes for granted.
bool head_alone(const review_candidate& c) {
  return c.members.empty() || (c.members.size() == 1 && c.members[0] == c.candidate);
}

// A family as the page's script reads it: an array of the head, count,
// texts, sources, first and last date, forms, kind, near and contexts (each
// an array too), then the members, the formation and the record's
// decisions (each [reviewer, decision, note, decided_at]). Most families
// are their head alone, with no formation and no decision, so those three
// are left out from the end when they say nothing (the members as [] and
// the formation as "" when a later one is written): 100,000 rows stay the
// size they were.
void append_candidate(const review_candidate& c, std::string& out) {
  out += '[';
  append_json_string(out, c.candidate);
  for (const std::uint64_t n : {c.count, c.texts, c.sources}) {
    out += ',';
    append_number(out, n);
  }
  out += ',';
  append_json_string(out, c.first_date);
  out += ',';
  append_json_string(out, c.last_date);
  out += ',';
  append_strings(c.forms, out);
  out += ',';
  append_json_string(out, c.kind);
  out += ',';
  append_json_string(out, c.near);
  out += ",[";
  for (std::size_t k = 0; k < c.contexts.size(); ++k) {
    const review_context& x = c.contexts[k];
    out += k ? ",[" : "[";
    append_number(out, x.text);
    out += ',';
    append_number(out, x.line_number);
    out += ',';
    append_json_string(out, x.before);
    out += ',';
    append_json_string(out, x.form);
    out += ',';
    append_json_string(out, x.after);
    out += ']';
  }
  out += ']';
  const bool members = !head_alone(c);
  const bool decided = !c.decisions.empty();
  if (members || !c.formation.empty() || decided) {
    out += ',';
    if (members) {
      append_strings(c.members, out);
    } else {
      out += "[]";
    }
  }
  if (!c.formation.empty() || decided) {
    out += ',';
    append_json_string(out, c.formation);
  }
  if (decided) {
    out += ",[";
    for (std::size_t k = 0; k < c.decisions.size(); ++k) {
      const review_decision& d = c.decisions[k];
      out += k ? ",[" : "[";
      append_json_string(out, d.reviewer);
      out += ',';
      append_json_string(out, d.decision);
      out += ',';
      append_json_string(out, d.note);
      out += ',';
      append_json_string(out, d.decided_at);
      out += ']';
    }
    out += ']';
  }
  out += ']';
}

}  // namespace

std::string review_page(const review_data& data) {
  std::string out;
  std::size_t estimate = review_assets::head.size() + review_assets::middle.size() +
                         review_assets::tail.size() + data.corpus.size() * 2 + 64;
  for (const review_text& t : data.texts) estimate += t.path.size() + t.source.size() + 24;
  for (const review_candidate& c : data.candidates) {
    estimate += c.candidate.size() + c.near.size() + c.kind.size() + c.formation.size() + 64;
    for (const std::string& f : c.forms) estimate += f.size() + 3;
    for (const std::string& f : c.members) estimate += f.size() + 3;
    for (const review_decision& d : c.decisions) {
      estimate += d.reviewer.size() + d.note.size() + d.decision.size() + d.decided_at.size() + 16;
    }
    for (const review_context& x : c.contexts) {
      estimate += x.before.size() + x.form.size() + x.after.size() + 32;
    }
  }
  out.reserve(estimate);

  out += review_assets::head;
  append_html_text(data.corpus, out);
  out += review_assets::middle;
  out += "{\"corpus\":";
  append_json_string(out, data.corpus);
  // Only on a page that leaves families out: other pages stay as they were.
  if (data.left_out) {
    out += ",\"left_out\":";
    append_number(out, data.left_out);
  }
  out += ",\n\"texts\":[";
  for (std::size_t k = 0; k < data.texts.size(); ++k) {
    if (k) out += ",\n";
    append_text(data.texts[k], out);
  }
  out += "],\n\"candidates\":[";
  for (std::size_t k = 0; k < data.candidates.size(); ++k) {
    if (k) out += ",\n";
    append_candidate(data.candidates[k], out);
  }
  out += "]}";
  out += review_assets::tail;
  return out;
}

}  // namespace neocand
