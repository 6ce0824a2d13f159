#include "summary.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "candidate.h"
#include "families.h"
#include "form_table.h"
#include "kinds.h"
#include "language_res.h"
#include "run_parallel.h"
#include "test_points.h"
#include "text_out.h"
#include "word_hash.h"
#include "word_rules.h"

namespace neocand {

namespace {

// What every occurrence of one written form updates.
struct form_counts {
  std::uint64_t count = 0;
  std::uint64_t capitalized_inside = 0;  // see kind_evidence
  std::uint64_t code_like = 0;
  std::uint64_t before_period = 0;
  std::uint64_t at_apostrophe = 0;
  bool capital = false;      // the form starts with a capital
  bool in_capitals = false;  // and is written in capitals
};

// One of the first occurrences of a form: its chunk, the line feeds before
// its line in the chunk, its place in the line, and the bytes of the line
// in the file.
struct kept_context {
  std::size_t chunk;
  std::uint32_t line_feeds;  // a chunk holds at most 1 MiB of line feeds
  std::uint32_t form;
  std::size_t start;
  std::size_t end;
  std::uint64_t line_offset;
  std::size_t line_size;

  bool before(const kept_context& other) const {
    if (chunk != other.chunk) return chunk < other.chunk;
    if (line_feeds != other.line_feeds) return line_feeds < other.line_feeds;
    return start < other.start;
  }
};

// The rest of what is known of a written form, which few occurrences touch.
struct form_details {
  std::string written;  // in the text's encoding
  std::string key;      // folded Latin-1
};

// True when the written form starts with an upper-case letter.
bool starts_with_capital(std::string_view text, text_encoding encoding) {
  if (text.empty()) return false;
  unsigned char c = static_cast<unsigned char>(text[0]);
  // A word character of a UTF-8 text at or above 0x80 is 0xC2 or 0xC3
  // and one continuation byte.
  if (encoding == text_encoding::utf8 && c >= 0x80 && text.size() >= 2) {
    c = static_cast<unsigned char>(latin1_of_pair(c, static_cast<unsigned char>(text[1])));
  }
  return is_capital(static_cast<char>(c));
}

// Sorts a part's first occurrences by form, each form's in the order of
// the text, in place, and returns where each form's start: form f's are
// contexts[starts[f], starts[f + 1]).
std::vector<std::size_t> order_by_form(std::vector<kept_context>& contexts, std::size_t forms) {
  std::sort(contexts.begin(), contexts.end(), [](const kept_context& a, const kept_context& b) {
    return a.form != b.form ? a.form < b.form : a.before(b);
  });
  std::vector<std::size_t> starts(forms + 1, 0);
  for (const kept_context& c : contexts) ++starts[c.form + 1];
  for (std::size_t f = 0; f < forms; ++f) starts[f + 1] += starts[f];
  return starts;
}

}  // namespace

// The forms are numbered by the scanner, so an occurrence costs no lookup:
// its counts are an index away. They are kept apart from the details, so
// that what an occurrence touches of the few thousand forms of a large
// corpus stays small (the scan streams its report lines through the same
// caches). Each part keeps where the first occurrences of each of its
// forms stand, and their lines are read again from the file at the end,
// once each: on the benchmark corpus the parts keep a million of them,
// of which 60,000 are the candidates' first (measured: with a copy of
// each line as it was met, keeping them made the scan 60 ms longer; the
// places alone, about 10 ms, and 45 MB).
struct summary_part::tally {
  text_encoding encoding = text_encoding::latin1;
  std::vector<form_counts> counts;
  std::vector<form_details> details;
  // The first occurrences of each form, at most max_contexts, in the order
  // the part met them, which is the order of the text (a part's chunks
  // come in increasing order): all forms in one array, which the scan only
  // appends to, rather than 400,000 small ones; then, once finished,
  // ordered by form, `starts` saying where each form's start.
  std::vector<kept_context> contexts;
  std::vector<std::size_t> starts;
  bool finished = false;
};

summary_part::summary_part(text_encoding encoding) : tally_(std::make_unique<tally>()) {
  tally_->encoding = encoding;
}
summary_part::~summary_part() = default;

void summary_part::add(const candidate& c, const text_place& where) {
  tally& t = *tally_;
  const occurrence& o = c.where;
  if (c.form >= t.counts.size()) {
    // The form's first occurrence in this part.
    t.counts.resize(std::size_t{c.form} + 1);
    t.details.resize(std::size_t{c.form} + 1);
    form_details& d = t.details[c.form];
    d.written = o.token;
    d.key = c.key;
    t.counts[c.form].capital = starts_with_capital(o.token, t.encoding);
    t.counts[c.form].in_capitals = in_capitals(o.token, t.encoding);
  }
  form_counts& n = t.counts[c.form];
  ++n.count;
  n.code_like += is_code_like(o.line, o.start, o.end, t.encoding);
  n.before_period += before_period(o.line, o.end);
  n.at_apostrophe += at_apostrophe(o.line, o.start, o.end, t.encoding);
  if (n.capital) n.capitalized_inside += !starts_sentence(o.line, o.start);
  if (n.count > max_contexts) return;
  t.contexts.push_back(kept_context{where.chunk, static_cast<std::uint32_t>(where.line.line_feeds),
                                    c.form, o.start, o.end, where.chunk_offset + where.line.offset,
                                    where.line.size});
}

void summary_part::finish() {
  tally& t = *tally_;
  if (t.finished) return;
  t.starts = order_by_form(t.contexts, t.counts.size());
  t.finished = true;
}

void summary_part::leave_out(const std::vector<bool>& leave) {
  tally& t = *tally_;
  for (std::size_t k = 0; k < t.counts.size() && k < leave.size(); ++k) {
    if (leave[k]) t.counts[k] = form_counts{};
  }
}

summary_builder::summary_builder() = default;
summary_builder::~summary_builder() {
  if (making_kinds_.joinable()) making_kinds_.join();
}

void summary_builder::prepare_kinds(const word_set& dictionary, const word_set& foreign) {
  if (making_kinds_.joinable()) making_kinds_.join();
  kinds_.reset();
  kinds_failure_ = nullptr;
  if (given_kinds_ != nullptr) return;
  // Beside the scan, on two threads: 25 ms of the summary of the benchmark
  // corpus, which comes after it.
  // Where no thread can start, summarize makes them.
  try {
    if (test_fault("threads")) throw std::system_error(EAGAIN, std::generic_category());
    making_kinds_ = std::thread([this, &dictionary, &foreign] {
      try {
        kinds_ = std::make_unique<kind_lists>(dictionary, foreign, 2);
      } catch (...) {
        kinds_failure_ = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
  }
}

void summary_builder::begin(text_encoding encoding, unsigned parts, std::size_t chunks) {
  encoding_ = encoding;
  made_ = text_summary{};
  parts_.clear();
  for (unsigned k = 0; k < parts; ++k) parts_.push_back(std::make_unique<summary_part>(encoding));
  chunk_line_feeds_.assign(chunks, 0);
}

namespace {

// One distinct candidate, its parts' forms joined.
struct joined {
  std::string key;  // folded Latin-1
  std::uint64_t count = 0;
  std::uint64_t capitalized = 0;
  std::uint64_t capitalized_inside = 0;
  std::uint64_t code_like = 0;
  std::uint64_t in_capitals = 0;
  std::uint64_t before_period = 0;
  std::uint64_t at_apostrophe = 0;
  std::vector<std::uint32_t> forms;  // numbers in the table of all written forms
  // The parts' forms it joins, as (part, form): where its first
  // occurrences are.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> sources;
};

// The number of the first line of each chunk; `lines` gets the text's
// lines.
std::vector<std::uint64_t> first_lines(const std::vector<std::uint64_t>& chunk_line_feeds,
                                       bool unended_last_line, std::uint64_t& lines) {
  std::vector<std::uint64_t> first(chunk_line_feeds.size());
  std::uint64_t line = 1;
  for (std::size_t k = 0; k < first.size(); ++k) {
    first[k] = line;
    line += chunk_line_feeds[k];
  }
  lines = line - 1 + (unended_last_line ? 1 : 0);
  return first;
}

// The candidates' numbers, the most frequent first, ties by candidate in
// byte order.
std::vector<std::size_t> by_count(const std::vector<joined>& all) {
  std::vector<std::size_t> order(all.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::sort(order.begin(), order.end(), [&all](std::size_t a, std::size_t b) {
    const joined& x = all[a];
    const joined& y = all[b];
    if (x.count != y.count) return x.count > y.count;
    return x.key < y.key;
  });
  return order;
}

// The evidence of an entry's kind; its candidate and near entry are
// `key` and `near`, in folded Latin-1.
kind_evidence evidence_of(const summary_entry& e, std::string_view key, std::string_view near) {
  kind_evidence k;
  k.candidate = key;
  k.count = e.count;
  k.capitalized = e.capitalized;
  k.capitalized_inside = e.capitalized_inside;
  k.code_like = e.code_like;
  k.foreign = e.foreign;
  k.near = near;
  k.in_capitals = e.in_capitals;
  k.respelled = e.respelled;
  k.before_period = e.before_period;
  k.at_apostrophe = e.at_apostrophe;
  k.portuguese_neighbours = e.portuguese_neighbours;
  k.foreign_neighbours = e.foreign_neighbours;
  return k;
}

// An entry's fields but its contexts, its family and its formation, from
// its joined forms; the near entry is looked for in `dictionary`, unless it
// is a variant (the present form). Returns the kind it has when its
// family's head is listed (kind_evidence::inflection), which its family,
// found meanwhile, tells. The kind of a foreign entry is decided once its
// contexts are placed: its key and near entry are kept in `foreign_key`
// for it.
std::string_view fill_entry(joined& j, summary_entry& e, const form_table& written,
                            const word_set& dictionary, const kind_lists& lists,
                            text_encoding encoding,
                            std::pair<std::string, std::string>& foreign_key) {
  e.candidate = in_encoding(j.key, encoding);
  e.count = j.count;
  std::sort(j.forms.begin(), j.forms.end(), [&written](std::uint32_t a, std::uint32_t b) {
    if (written.count(a) != written.count(b)) return written.count(a) > written.count(b);
    return written.word(a) < written.word(b);
  });
  for (std::uint32_t w : j.forms) {
    e.forms.push_back(written.word(w));
    e.form_counts.push_back(written.count(w));
  }
  e.capitalized = j.capitalized;
  e.capitalized_inside = j.capitalized_inside;
  e.code_like = j.code_like;
  e.in_capitals = j.in_capitals;
  e.before_period = j.before_period;
  e.at_apostrophe = j.at_apostrophe;
  std::string near = lists.variant(j.key);
  if (near.empty()) near = near_entry(j.key, dictionary);
  e.foreign = lists.foreign(j.key);
  e.respelled = lists.respelled(j.key);
  kind_evidence evidence = evidence_of(e, j.key, near);
  e.kind = kind_of(evidence);
  evidence.inflection = true;
  std::string_view inflected = kind_of(evidence);
  e.near = in_encoding(near, encoding);
  if (e.foreign) foreign_key = {j.key, std::move(near)};
  return inflected;
}

// The words around the first occurrences of each foreign entry, counted
// side by side, and the kind they give it (loan or foreign, which come
// before inflection).
void count_neighbours(std::vector<summary_entry>& entries,
                      const std::vector<std::pair<std::string, std::string>>& foreign_keys,
                      const kind_lists& lists, text_encoding encoding, unsigned workers) {
  run_parallel(workers, [&](unsigned t) {
    for (std::size_t k = t; k < entries.size(); k += workers) {
      summary_entry& e = entries[k];
      if (!e.foreign) continue;
      for (const summary_context& c : e.contexts) {
        if (!c.line) continue;
        lists.count_neighbours(*c.line, c.start, c.end, encoding, e.portuguese_neighbours,
                               e.foreign_neighbours);
      }
      e.kind = kind_of(evidence_of(e, foreign_keys[k].first, foreign_keys[k].second));
    }
  });
}

// Where an entry's context reads its line from.
struct line_use {
  std::uint64_t offset;
  std::size_t size;
  summary_context* context;
};

// Reads the lines of uses[from, to), sorted by offset, into their
// contexts, each line once for the contexts that share it, in a few large
// pieces: the first occurrences of most candidates lie near each other,
// at the start of the text.
void read_lines(const std::vector<line_use>& uses, std::size_t from, std::size_t to,
                const text_reader& read) {
  constexpr std::uint64_t gap_read_through = 64 << 10;
  constexpr std::uint64_t piece_bytes = 4 << 20;
  std::string piece;
  std::uint64_t piece_start = 0;
  std::shared_ptr<const std::string> shared;
  for (std::size_t k = from; k < to; ++k) {
    const line_use& u = uses[k];
    if (k == from || u.offset != uses[k - 1].offset) {
      if (k == from || u.offset + u.size > piece_start + piece.size()) {
        // The next piece: this line and those after it that are near.
        std::uint64_t end = u.offset + u.size;
        for (std::size_t j = k + 1; j < to; ++j) {
          std::uint64_t next_end = uses[j].offset + uses[j].size;
          if (uses[j].offset > end + gap_read_through || next_end - u.offset > piece_bytes) break;
          end = std::max(end, next_end);
        }
        piece_start = u.offset;
        piece.resize(static_cast<std::size_t>(end - u.offset));
        read(piece_start, piece.data(), piece.size());
      }
      std::string line = piece.substr(static_cast<std::size_t>(u.offset - piece_start), u.size);
      line.erase(std::remove(line.begin(), line.end(), '\0'), line.end());
      shared = std::make_shared<const std::string>(std::move(line));
    }
    u.context->line = shared;
  }
}

// Gives each entry's contexts their line numbers and lines, the lines
// read side by side, each thread a share of them (measured: 35 ms on the
// benchmark corpus, when done on one thread).
void place_contexts(std::vector<summary_entry>& entries,
                    const std::vector<std::vector<kept_context>>& first,
                    const std::vector<std::uint64_t>& first_line, unsigned workers,
                    const text_reader& read) {
  std::vector<line_use> uses;
  for (std::size_t k = 0; k < entries.size(); ++k) {
    std::vector<summary_context>& contexts = entries[k].contexts;
    contexts.reserve(first[k].size());
    for (const kept_context& c : first[k]) {
      contexts.push_back(
          summary_context{first_line[c.chunk] + c.line_feeds, nullptr, c.start, c.end});
      uses.push_back(line_use{c.line_offset, c.line_size, &contexts.back()});
    }
  }
  std::sort(uses.begin(), uses.end(),
            [](const line_use& a, const line_use& b) { return a.offset < b.offset; });
  std::vector<std::size_t> shares = {0};
  for (unsigned t = 1; t < workers; ++t) {
    std::size_t at = std::max(shares.back(), uses.size() * t / workers);
    while (at > 0 && at < uses.size() && uses[at].offset == uses[at - 1].offset) ++at;
    shares.push_back(at);
  }
  shares.push_back(uses.size());
  run_parallel(workers, [&](unsigned t) {
    read_lines(uses, shares[t], std::max(shares[t], shares[t + 1]), read);
  });
}

}  // namespace

// What summarize does with the parts, which only it may reach.
struct summary_steps {
  using parts = std::vector<std::unique_ptr<summary_part>>;

  // Every part's written forms join their candidates: all the written
  // forms of the text are numbered in `written`, and the candidates in
  // the result, in the order first met.
  static std::vector<joined> join(parts& all_parts, form_table& written) {
    std::vector<joined> all;
    form_table candidates;
    for (std::uint32_t p = 0; p < all_parts.size(); ++p) {
      all_parts[p]->finish();
      summary_part::tally& t = *all_parts[p]->tally_;
      for (std::uint32_t f = 0; f < t.counts.size(); ++f) {
        const form_counts& n = t.counts[f];
        if (n.count == 0) continue;
        form_details& d = t.details[f];
        std::uint64_t key_hash = hash_word(d.key);
        std::uint32_t k = candidates.find(d.key, key_hash);
        if (k == form_table::none) {
          k = candidates.add(d.key, key_hash);
          all.emplace_back().key = d.key;
        }
        joined& j = all[k];
        j.count += n.count;
        if (n.capital) j.capitalized += n.count;
        j.capitalized_inside += n.capitalized_inside;
        j.code_like += n.code_like;
        if (n.in_capitals) j.in_capitals += n.count;
        j.before_period += n.before_period;
        j.at_apostrophe += n.at_apostrophe;
        std::uint64_t form_hash = hash_word(d.written);
        std::uint32_t w = written.find(d.written, form_hash);
        if (w == form_table::none) {
          w = written.add(d.written, form_hash);
          j.forms.push_back(w);
        }
        written.count(w) += n.count;
        j.sources.emplace_back(p, f);
      }
    }
    return all;
  }

  // The first occurrences of a candidate among all its parts' forms: each
  // form's are in the order of the text, so the earliest of their heads,
  // max_contexts times. `ranges` is scratch.
  static void first_of(const parts& all_parts, const joined& j, std::vector<kept_context>& kept,
                       std::vector<std::pair<const kept_context*, const kept_context*>>& ranges) {
    ranges.clear();
    for (auto [p, f] : j.sources) {
      const summary_part::tally& c = *all_parts[p]->tally_;
      ranges.emplace_back(c.contexts.data() + c.starts[f], c.contexts.data() + c.starts[f + 1]);
    }
    while (kept.size() < max_contexts) {
      std::pair<const kept_context*, const kept_context*>* earliest = nullptr;
      for (auto& r : ranges) {
        if (r.first != r.second && (earliest == nullptr || r.first->before(*earliest->first))) {
          earliest = &r;
        }
      }
      if (earliest == nullptr) break;
      kept.push_back(*earliest->first++);
    }
  }

  // The parts emptied side by side (measured: 8 ms on the benchmark
  // corpus, when done on one thread).
  static void release(parts& all_parts, unsigned workers) {
    run_parallel(workers, [&](unsigned t) {
      for (std::size_t p = t; p < all_parts.size(); p += workers)
        *all_parts[p]->tally_ = summary_part::tally{};
    });
  }
};

const text_summary& summary_builder::summarize(const word_set& dictionary, const word_set& foreign,
                                               unsigned threads, const text_reader& read) {
  text_summary& summary = made_;
  summary = text_summary{};
  summary.encoding = encoding_;
  // The lists being made read the word lists, which may be released once
  // the summary is made.
  std::unique_ptr<kind_lists> prepared;
  if (making_kinds_.joinable()) {
    making_kinds_.join();
    if (kinds_failure_) std::rethrow_exception(kinds_failure_);
    prepared = std::move(kinds_);
  }
  std::vector<std::uint64_t> first_line =
      first_lines(chunk_line_feeds_, unended_last_line_, summary.lines);
  summary.bytes = text_bytes_;
  form_table written;
  std::vector<joined> all = summary_steps::join(parts_, written);
  std::vector<std::size_t> order = by_count(all);

  // The entries, made side by side (the search for the near entries is
  // most of the work): each thread takes the next few candidates until
  // none is left, and gathers their first occurrences from the parts.
  summary.entries.resize(order.size());
  if (order.empty()) return summary;
  if (!prepared && given_kinds_ == nullptr) {
    prepared = std::make_unique<kind_lists>(dictionary, foreign, threads);
  }
  const kind_lists& lists = given_kinds_ != nullptr ? *given_kinds_ : *prepared;
  // The families and the formations, from the candidates alone, each on a
  // thread of its own beside the entries, whose near entries take far
  // longer (measured on the benchmark corpus's 6,437 candidates: 3 to 6 ms
  // each, and 120 ms for the entries on three threads; done before them,
  // they added their time to the summary's).
  std::vector<std::string_view> keys;
  keys.reserve(order.size());
  for (std::size_t k : order) keys.push_back(all[k].key);
  word_families families;
  std::vector<std::string> formations;
  std::optional<shared_formations> own_formations;
  if (given_formations_ == nullptr) own_formations.emplace(dictionary, foreign);
  shared_formations& formed = given_formations_ != nullptr ? *given_formations_ : *own_formations;
  std::vector<std::string_view> inflected(order.size());
  std::vector<std::vector<kept_context>> first(order.size());
  std::vector<std::pair<std::string, std::string>> foreign_keys(order.size());
  constexpr std::size_t batch = 16;
  std::atomic<std::size_t> next{0};
  unsigned workers = static_cast<unsigned>(
      std::clamp<std::size_t>((order.size() + 255) / 256, 1, std::max(threads, 1u)));
  run_parallel(workers + 2, [&](unsigned t) {
    if (t == workers) {
      families = find_families(keys, dictionary);
      return;
    }
    if (t == workers + 1) {
      formations = formed.formations_of(keys);
      return;
    }
    std::vector<std::pair<const kept_context*, const kept_context*>> ranges;
    for (std::size_t from; (from = next.fetch_add(batch)) < order.size();) {
      for (std::size_t k = from; k < std::min(from + batch, order.size()); ++k) {
        joined& j = all[order[k]];
        inflected[k] = fill_entry(j, summary.entries[k], written, dictionary, lists, encoding_,
                                  foreign_keys[k]);
        summary_steps::first_of(parts_, j, first[k], ranges);
        // Its key stays, for the families and formations.
        j.forms = {};
        j.sources = {};
      }
    }
  });
  for (std::size_t k = 0; k < order.size(); ++k) {
    summary_entry& e = summary.entries[k];
    std::size_t f = families.family[k];
    if (families.head_listed[f]) e.kind = inflected[k];
    e.family = in_encoding(families.heads[f], encoding_);
    e.formation = in_encoding(formations[k], encoding_);
  }
  place_contexts(summary.entries, first, first_line, workers, read);
  count_neighbours(summary.entries, foreign_keys, lists, encoding_, workers);
  summary_steps::release(parts_, workers);
  return summary;
}

std::string summary_tsv(const text_summary& summary) {
  std::string out =
      "count\tcandidate\tforms\tcapitalized\tnear\tfirst_line\tkind\tfamily\tformation\n";
  std::string field;
  for (const summary_entry& e : summary.entries) {
    append_number(out, e.count);
    out += '\t';
    out += tsv_field(e.candidate);
    out += '\t';
    field.clear();
    for (const std::string& f : e.forms) {
      if (!field.empty()) field += ' ';
      field += f;
    }
    out += tsv_field(field);
    out += '\t';
    append_number(out, e.capitalized);
    out += '\t';
    out += tsv_field(e.near);
    out += '\t';
    field.clear();
    if (!e.contexts.empty() && e.contexts[0].line) field = *e.contexts[0].line;
    for (char& c : field) {
      if (c == '\t' || c == '\r') c = ' ';
    }
    out += tsv_field(field);
    out += '\t';
    out += e.kind;
    out += '\t';
    out += tsv_field(e.family);
    out += '\t';
    out += tsv_field(e.formation);
    out += '\n';
  }
  return out;
}

std::string tsv_field(std::string_view field) {
  if (field.find_first_of("\t\r\n\"") == std::string_view::npos) return std::string(field);
  std::string quoted = "\"";
  for (char c : field) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

}  // namespace neocand
