#include "summary.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "candidate.h"
#include "language_res.h"
#include "run_parallel.h"
#include "word_hash.h"

namespace neocand {

namespace {

// One written form of a candidate and its occurrences.
struct form {
  std::string text;  // in the text's encoding
  std::uint64_t count;
};

// Linear search serves the few forms a word has; past this many (a text
// that writes one word in many mixes of case) they are found by a map.
constexpr std::size_t forms_searched = 8;

// How often one distinct candidate occurs: all that most occurrences touch.
struct counts {
  std::string key;  // folded Latin-1
  std::uint64_t count = 0;
  // Occurrences written exactly as the folded form, which most are: they
  // are counted here without a search through the written forms.
  std::uint64_t folded_count = 0;
};

// The rest of what is known of it.
struct details {
  std::vector<form> forms;  // the written forms other than the folded one
  // An index into `forms`, once they are many.
  std::unique_ptr<std::unordered_map<std::string, std::size_t>> form_index;
  // The first occurrence: its chunk, its line's number in the chunk, and
  // that line (shared by the candidates that first occur on it).
  std::size_t chunk = 0;
  std::uint64_t line = 0;
  std::shared_ptr<const std::string> first_line;
  std::size_t start = 0;  // where the occurrence stands in that line
  std::size_t end = 0;

  void add_form(std::string_view text, std::uint64_t n) {
    if (!form_index) {
      for (form& f : forms) {
        if (same_word(f.text, text)) {
          f.count += n;
          return;
        }
      }
      forms.push_back(form{std::string(text), n});
      if (forms.size() > forms_searched) {
        form_index = std::make_unique<std::unordered_map<std::string, std::size_t>>();
        for (std::size_t k = 0; k < forms.size(); ++k) form_index->emplace(forms[k].text, k);
      }
      return;
    }
    auto [at, added] = form_index->emplace(std::string(text), forms.size());
    if (added) {
      forms.push_back(form{std::string(text), n});
    } else {
      forms[at->second].count += n;
    }
  }

  bool earlier_than(const details& other) const {
    return chunk < other.chunk || (chunk == other.chunk && line < other.line);
  }
};

// The distinct candidates of one part, numbered in the order they were
// met. Slots are a power-of-two array, open-addressed with linear probing
// from the scan's hash_word of the key, so that an occurrence costs one
// probe sequence and no hashing: 0 is an empty slot, otherwise the top 32
// bits hold the top 32 bits of the hash and the low 32 the candidate's
// number plus one, so that a probe reads a key only on a match of those
// bits. The counts, which every occurrence updates, are kept apart from
// the details, which few do, so that what an occurrence touches of the few
// thousand candidates of a large corpus stays small (the scan streams its
// report lines through the same caches). The slots double at a load of 1/2.
class candidate_table {
 public:
  static constexpr std::size_t none = ~std::size_t{0};

  // The number of `key`, or `none`.
  std::size_t find(std::string_view key, std::uint64_t hash) const {
    if (slots_.empty()) return none;
    std::uint64_t tag = tag_of(hash);
    for (std::size_t i = hash & mask();; i = (i + 1) & mask()) {
      std::uint64_t s = slots_[i];
      if (s == 0) return none;
      if ((s & ~number_mask) == tag) {
        std::size_t k = (s & number_mask) - 1;
        if (same_word(counts_[k].key, key)) return k;
      }
    }
  }

  // The number of `key`, which the table does not hold, now added.
  std::size_t insert(std::string_view key, std::uint64_t hash) {
    if (counts_.size() >= number_mask - 1) throw std::bad_alloc();
    if (2 * (counts_.size() + 1) > slots_.size()) grow();
    counts_.emplace_back().key = key;
    details_.emplace_back();
    hashes_.push_back(hash);
    place(counts_.size() - 1);
    return counts_.size() - 1;
  }

  std::size_t size() const { return counts_.size(); }
  counts& counts_of(std::size_t k) { return counts_[k]; }
  details& details_of(std::size_t k) { return details_[k]; }
  std::uint64_t hash_of(std::size_t k) const { return hashes_[k]; }

 private:
  static constexpr std::uint64_t number_mask = 0xFFFFFFFF;
  static std::uint64_t tag_of(std::uint64_t hash) { return hash & ~number_mask; }
  std::size_t mask() const { return slots_.size() - 1; }

  void place(std::size_t k) {
    std::uint64_t hash = hashes_[k];
    std::size_t i = hash & mask();
    while (slots_[i] != 0) i = (i + 1) & mask();
    slots_[i] = tag_of(hash) | (k + 1);
  }

  void grow() {
    slots_.assign(slots_.empty() ? 1024 : 2 * slots_.size(), 0);
    for (std::size_t k = 0; k < counts_.size(); ++k) place(k);
  }

  std::vector<std::uint64_t> slots_;
  std::vector<counts> counts_;
  std::vector<details> details_;
  std::vector<std::uint64_t> hashes_;
};

// True when the written form starts with an upper-case letter.
bool starts_with_capital(std::string_view text, text_encoding encoding) {
  if (text.empty()) return false;
  unsigned char c = static_cast<unsigned char>(text[0]);
  // A word character of a UTF-8 text at or above 0x80 is 0xC2 or 0xC3
  // and one continuation byte.
  if (encoding == text_encoding::utf8 && c >= 0x80 && text.size() >= 2) {
    c = static_cast<unsigned char>(((c & 0x03) << 6) | (text[1] & 0x3F));
  }
  return is_capital(static_cast<char>(c));
}

void append_number(std::string& out, std::uint64_t n) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

}  // namespace

struct summary_part::tally {
  candidate_table table;
  // The last line copied, and where it stands, for the other candidates
  // that first occur on it.
  std::shared_ptr<const std::string> last_line;
  std::size_t last_chunk = 0;
  std::uint64_t last_line_number = 0;
};

// The forms are kept as written, in the text's encoding, so the part
// need not know it.
summary_part::summary_part(text_encoding) : tally_(std::make_unique<tally>()) {}
summary_part::~summary_part() = default;

void summary_part::add(const candidate& c, std::size_t chunk, std::uint64_t line) {
  tally& t = *tally_;
  std::size_t k = t.table.find(c.key, c.hash);
  if (k == candidate_table::none) {
    // The first occurrence this part meets (c.first_here), and so its
    // earliest: a thread's chunks come in increasing order.
    k = t.table.insert(c.key, c.hash);
    details& d = t.table.details_of(k);
    d.chunk = chunk;
    d.line = line;
    if (!t.last_line || t.last_chunk != chunk || t.last_line_number != line) {
      t.last_line = std::make_shared<const std::string>(c.where.line);
      t.last_chunk = chunk;
      t.last_line_number = line;
    }
    d.first_line = t.last_line;
    d.start = c.where.start;
    d.end = c.where.end;
  }
  counts& n = t.table.counts_of(k);
  ++n.count;
  if (same_word(c.where.token, c.where.folded)) {
    ++n.folded_count;
  } else {
    t.table.details_of(k).add_form(c.where.token, 1);
  }
}

summary_builder::summary_builder() = default;
summary_builder::~summary_builder() = default;

void summary_builder::begin(text_encoding encoding, unsigned parts, std::size_t chunks) {
  encoding_ = encoding;
  parts_.clear();
  for (unsigned k = 0; k < parts; ++k) parts_.push_back(std::make_unique<summary_part>(encoding));
  chunk_line_feeds_.assign(chunks, 0);
  unterminated_ = false;
}

void summary_builder::chunk_done(std::size_t chunk, std::uint64_t line_feeds, bool unterminated) {
  chunk_line_feeds_[chunk] = line_feeds;
  if (unterminated) unterminated_ = true;
}

std::string summary_builder::render(const word_set& dictionary, unsigned threads) {
  return render_summary(summarize(dictionary, threads));
}

text_summary summary_builder::summarize(const word_set& dictionary, unsigned threads) {
  text_summary result;
  result.encoding = encoding_;
  // The line feeds before each chunk, so that a line's number in its chunk
  // gives its number in the file.
  std::vector<std::uint64_t> lines_before(chunk_line_feeds_.size() + 1, 0);
  for (std::size_t k = 0; k < chunk_line_feeds_.size(); ++k) {
    lines_before[k + 1] = lines_before[k] + chunk_line_feeds_[k];
  }
  result.lines = lines_before.back() + (unterminated_ ? 1 : 0);
  if (parts_.empty()) return result;

  // Every part's candidates join the first part's.
  candidate_table& all = parts_[0]->tally_->table;
  for (std::size_t p = 1; p < parts_.size(); ++p) {
    candidate_table& part = parts_[p]->tally_->table;
    for (std::size_t j = 0; j < part.size(); ++j) {
      counts& from = part.counts_of(j);
      details& from_details = part.details_of(j);
      std::size_t k = all.find(from.key, part.hash_of(j));
      if (k == candidate_table::none) {
        k = all.insert(from.key, part.hash_of(j));
        all.counts_of(k) = std::move(from);
        all.details_of(k) = std::move(from_details);
        continue;
      }
      counts& into = all.counts_of(k);
      into.count += from.count;
      into.folded_count += from.folded_count;
      details& into_details = all.details_of(k);
      for (const form& f : from_details.forms) into_details.add_form(f.text, f.count);
      if (from_details.earlier_than(into_details)) {
        into_details.chunk = from_details.chunk;
        into_details.line = from_details.line;
        into_details.first_line = std::move(from_details.first_line);
        into_details.start = from_details.start;
        into_details.end = from_details.end;
      }
    }
  }

  std::vector<std::size_t> order(all.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::sort(order.begin(), order.end(), [&all](std::size_t a, std::size_t b) {
    const counts& x = all.counts_of(a);
    const counts& y = all.counts_of(b);
    if (x.count != y.count) return x.count > y.count;
    return x.key < y.key;
  });

  // The near entries, looked for side by side: each thread takes the next
  // few candidates until none is left. The threads first release the other
  // parts, whose candidates have joined the first's (measured: 8 ms on the
  // benchmark corpus, when done on one thread).
  std::vector<std::string> near(order.size());
  constexpr std::size_t batch = 16;
  std::atomic<std::size_t> next{0};
  unsigned workers = static_cast<unsigned>(
      std::clamp<std::size_t>((order.size() + 255) / 256, 1, std::max(threads, 1u)));
  run_parallel(workers, [&](unsigned t) {
    for (std::size_t p = t + 1; p < parts_.size(); p += workers) {
      parts_[p]->tally_->table = candidate_table();
    }
    for (;;) {
      std::size_t from = next.fetch_add(batch);
      if (from >= order.size()) return;
      std::size_t to = std::min(from + batch, order.size());
      for (std::size_t k = from; k < to; ++k) {
        near[k] = in_encoding(near_entry(all.counts_of(order[k]).key, dictionary), encoding_);
      }
    }
  });

  result.entries.reserve(order.size());
  for (std::size_t k = 0; k < order.size(); ++k) {
    const counts& n = all.counts_of(order[k]);
    details& d = all.details_of(order[k]);
    summary_entry& e = result.entries.emplace_back();
    e.candidate = in_encoding(n.key, encoding_);
    e.count = n.count;
    if (n.folded_count > 0) d.forms.push_back(form{e.candidate, n.folded_count});
    std::sort(d.forms.begin(), d.forms.end(), [](const form& a, const form& b) {
      if (a.count != b.count) return a.count > b.count;
      return a.text < b.text;
    });
    for (form& f : d.forms) {
      if (starts_with_capital(f.text, encoding_)) e.capitalized += f.count;
      e.form_counts.push_back(f.count);
      e.forms.push_back(std::move(f.text));
    }
    e.near = std::move(near[k]);
    std::uint64_t before = d.chunk < chunk_line_feeds_.size() ? lines_before[d.chunk] : 0;
    e.contexts.push_back(
        summary_context{before + d.line + 1, std::move(d.first_line), d.start, d.end});
  }
  return result;
}

std::string render_summary(const text_summary& summary) {
  std::string out = "count\tcandidate\tforms\tcapitalized\tnear\tfirst_line\n";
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
    field = e.contexts.empty() ? std::string() : *e.contexts.front().line;
    for (char& c : field) {
      if (c == '\t' || c == '\r') c = ' ';
    }
    out += tsv_field(field);
    out += '\n';
  }
  return out;
}

namespace {

// The 63 characters a folded word is made of, in byte order.
constexpr std::string_view folded_word_chars =
    "-0123456789abcdefghijklmnopqrstuvwxyz\xAA\xB0"
    "\xE0\xE1\xE2\xE3\xE4\xE7\xE8\xE9\xEA\xEB\xEC\xED\xEE\xEF"
    "\xF1\xF2\xF3\xF4\xF5\xF6\xF9\xFA\xFB\xFC";

// The letter a folded character is written on: à-ä give a, ç c, è-ë e,
// ì-ï i, ñ n, ò-ö o, ù-ü u; every other character is its own.
constexpr std::array<char, 256> make_base_table() {
  std::array<char, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = static_cast<char>(c);
  auto set = [&t](int from, int to, char base) {
    for (int c = from; c <= to; ++c) t[c] = base;
  };
  set(0xE0, 0xE4, 'a');
  set(0xE7, 0xE7, 'c');
  set(0xE8, 0xEB, 'e');
  set(0xEC, 0xEF, 'i');
  set(0xF1, 0xF1, 'n');
  set(0xF2, 0xF6, 'o');
  set(0xF9, 0xFC, 'u');
  return t;
}

constexpr std::array<char, 256> base_table = make_base_table();

char base_of(char c) {
  return base_table[static_cast<unsigned char>(c)];
}

}  // namespace

std::string near_entry(std::string_view word, const word_set& dictionary) {
  // One edit changes the length by one at most: a word longer than every
  // entry but by one has none, and is not edited at all (which would take
  // time in the square of its length).
  if (word.size() < 4 || word.size() > dictionary.longest() + 1) return "";
  std::string best;
  bool found = false;
  // The edits of one kind at one place are looked up together: their
  // hashes first, each slot asked for, then the lookups, whose waits for
  // memory then overlap (measured: 31 ns a lookup against 50 to 67 ns one
  // at a time).
  struct variant {
    std::string text;
    std::uint64_t hash;
  };
  std::vector<variant> batch;
  auto add = [&](std::string_view w) {
    if (found && w >= best) return;
    batch.push_back(variant{std::string(w), hash_word(w)});
    dictionary.prefetch(batch.back().hash);
  };
  auto settle = [&] {
    for (const variant& v : batch) {
      if (found && v.text >= best) continue;
      if (dictionary.contains(v.text, v.hash) == 0) continue;
      best = v.text;
      found = true;
    }
    batch.clear();
  };
  std::string edit;
  std::size_t n = word.size();

  // The word with the diacritic of one letter added, dropped or changed:
  // the likeliest correction, preferred to every other.
  edit = word;
  for (std::size_t i = 0; i < n && dictionary.holds_length(n); ++i) {
    for (char c : folded_word_chars) {
      if (c == word[i] || base_of(c) != base_of(word[i])) continue;
      edit[i] = c;
      add(edit);
    }
    edit[i] = word[i];
  }
  settle();
  if (found) return best;

  // Edits of a length that no entry has are not tried.
  bool same_length = dictionary.holds_length(n);
  // One character deleted.
  for (std::size_t i = 0; i < n && dictionary.holds_length(n - 1); ++i) {
    edit.assign(word.substr(0, i)).append(word.substr(i + 1));
    add(edit);
  }
  // Two adjacent characters swapped.
  edit = word;
  for (std::size_t i = 0; i + 1 < n && same_length; ++i) {
    if (word[i] == word[i + 1]) continue;
    std::swap(edit[i], edit[i + 1]);
    add(edit);
    std::swap(edit[i], edit[i + 1]);
  }
  settle();
  // One character replaced by another, not of the same letter.
  for (std::size_t i = 0; i < n && same_length; ++i) {
    for (char c : folded_word_chars) {
      if (base_of(c) == base_of(word[i])) continue;
      edit[i] = c;
      add(edit);
    }
    edit[i] = word[i];
    settle();
  }
  // One character inserted.
  edit = ' ';
  edit += word;
  for (std::size_t i = 0; i <= n && dictionary.holds_length(n + 1); ++i) {
    // `edit` is the word with a gap at i.
    for (char c : folded_word_chars) {
      edit[i] = c;
      add(edit);
    }
    if (i < n) edit[i] = word[i];
    settle();
  }
  return found ? best : "";
}

std::string tsv_field(std::string_view field) {
  if (field.find('"') == std::string_view::npos) return std::string(field);
  std::string quoted = "\"";
  for (char c : field) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

}  // namespace neocand
