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

#include "language_res.h"
#include "run_parallel.h"
#include "scan.h"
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

// What is known of one distinct candidate.
struct entry {
  std::string key;  // folded Latin-1
  std::uint64_t hash = 0;
  std::uint64_t count = 0;
  // Occurrences written exactly as the folded form, which most are: they
  // are counted here without a search through `forms`.
  std::uint64_t folded_count = 0;
  std::string folded;       // the folded form in the text's encoding
  std::vector<form> forms;  // the other written forms
  std::unordered_map<std::string, std::size_t> form_index;  // into `forms`, once they are many
  // The first occurrence: its chunk, its line's number in the chunk, and
  // that line (shared by the candidates that first occur on it).
  std::size_t chunk = 0;
  std::uint64_t line = 0;
  std::shared_ptr<const std::string> first_line;

  void add_form(std::string_view text, std::uint64_t n) {
    if (form_index.empty()) {
      for (form& f : forms) {
        if (same_word(f.text, text)) {
          f.count += n;
          return;
        }
      }
      forms.push_back(form{std::string(text), n});
      if (forms.size() > forms_searched) {
        for (std::size_t k = 0; k < forms.size(); ++k) form_index.emplace(forms[k].text, k);
      }
      return;
    }
    auto [at, added] = form_index.emplace(std::string(text), forms.size());
    if (added) {
      forms.push_back(form{std::string(text), n});
    } else {
      forms[at->second].count += n;
    }
  }

  bool earlier(std::size_t other_chunk, std::uint64_t other_line) const {
    return chunk < other_chunk || (chunk == other_chunk && line < other_line);
  }
};

// The distinct candidates of one part: an open-addressed table of indexes
// into `entries`, probed linearly from the scan's hash_word of the key, so
// that an occurrence costs one probe sequence and no hashing. It doubles at
// a load of 1/2.
class entry_table {
 public:
  // The entry of `key`, or nullptr.
  entry* find(std::string_view key, std::uint64_t hash) {
    if (slots_.empty()) return nullptr;
    for (std::size_t i = hash & mask();; i = (i + 1) & mask()) {
      std::uint32_t s = slots_[i];
      if (s == 0) return nullptr;
      entry& e = entries_[s - 1];
      if (e.hash == hash && same_word(e.key, key)) return &e;
    }
  }

  // A new entry for `key`, which the table does not hold.
  entry& insert(std::string_view key, std::uint64_t hash) {
    if (entries_.size() >= std::numeric_limits<std::uint32_t>::max() - 1) throw std::bad_alloc();
    if (2 * (entries_.size() + 1) > slots_.size()) grow();
    entries_.emplace_back();
    entry& e = entries_.back();
    e.key = key;
    e.hash = hash;
    place(hash, static_cast<std::uint32_t>(entries_.size()));
    return e;
  }

  std::vector<entry>& entries() { return entries_; }

 private:
  std::size_t mask() const { return slots_.size() - 1; }

  void place(std::uint64_t hash, std::uint32_t index_plus_one) {
    std::size_t i = hash & mask();
    while (slots_[i] != 0) i = (i + 1) & mask();
    slots_[i] = index_plus_one;
  }

  void grow() {
    slots_.assign(slots_.empty() ? 1024 : 2 * slots_.size(), 0);
    for (std::size_t k = 0; k < entries_.size(); ++k) {
      place(entries_[k].hash, static_cast<std::uint32_t>(k + 1));
    }
  }

  std::vector<std::uint32_t> slots_;  // 0: empty; else an index into entries_ plus one
  std::vector<entry> entries_;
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
  explicit tally(text_encoding e) : encoding(e) {}
  text_encoding encoding;
  entry_table table;
  // The last line copied, and where it stands, for the other candidates
  // that first occur on it.
  std::shared_ptr<const std::string> last_line;
  std::size_t last_chunk = 0;
  std::uint64_t last_line_number = 0;
};

summary_part::summary_part(text_encoding encoding) : tally_(std::make_unique<tally>(encoding)) {}
summary_part::~summary_part() = default;

void summary_part::add(const candidate& c, std::size_t chunk, std::uint64_t line) {
  tally& t = *tally_;
  entry* e = t.table.find(c.key, c.hash);
  if (e == nullptr) {
    // The first occurrence this part meets, and its earliest: the chunks
    // of one thread come in increasing order.
    e = &t.table.insert(c.key, c.hash);
    e->folded = c.where.folded;
    e->chunk = chunk;
    e->line = line;
    if (!t.last_line || t.last_chunk != chunk || t.last_line_number != line) {
      t.last_line = std::make_shared<const std::string>(c.where.line);
      t.last_chunk = chunk;
      t.last_line_number = line;
    }
    e->first_line = t.last_line;
  }
  ++e->count;
  if (same_word(c.where.token, c.where.folded)) {
    ++e->folded_count;
  } else {
    e->add_form(c.where.token, 1);
  }
}

summary_builder::summary_builder() = default;
summary_builder::~summary_builder() = default;

void summary_builder::begin(text_encoding encoding, unsigned parts) {
  encoding_ = encoding;
  parts_.clear();
  for (unsigned k = 0; k < parts; ++k) parts_.push_back(std::make_unique<summary_part>(encoding));
}

std::string summary_builder::render(const word_set& dictionary, unsigned threads) {
  std::string out = "count\tcandidate\tforms\tcapitalized\tnear\tfirst_line\n";
  if (parts_.empty()) return out;

  // Every part's entries join the first part's.
  entry_table& all = parts_[0]->tally_->table;
  for (std::size_t p = 1; p < parts_.size(); ++p) {
    for (entry& e : parts_[p]->tally_->table.entries()) {
      entry* into = all.find(e.key, e.hash);
      if (into == nullptr) {
        all.insert(e.key, e.hash) = std::move(e);
        continue;
      }
      into->count += e.count;
      into->folded_count += e.folded_count;
      for (const form& f : e.forms) into->add_form(f.text, f.count);
      if (e.earlier(into->chunk, into->line)) {
        into->chunk = e.chunk;
        into->line = e.line;
        into->first_line = std::move(e.first_line);
      }
    }
    parts_[p]->tally_->table = entry_table();
  }

  std::vector<entry*> order;
  order.reserve(all.entries().size());
  for (entry& e : all.entries()) order.push_back(&e);
  std::sort(order.begin(), order.end(), [](const entry* a, const entry* b) {
    if (a->count != b->count) return a->count > b->count;
    return a->key < b->key;
  });

  // The near entries, looked for side by side: each thread takes the next
  // few candidates until none is left.
  std::vector<std::string> near(order.size());
  constexpr std::size_t batch = 16;
  std::atomic<std::size_t> next{0};
  unsigned workers = static_cast<unsigned>(
      std::clamp<std::size_t>((order.size() + 255) / 256, 1, std::max(threads, 1u)));
  run_parallel(workers, [&](unsigned) {
    for (;;) {
      std::size_t from = next.fetch_add(batch);
      if (from >= order.size()) return;
      std::size_t to = std::min(from + batch, order.size());
      for (std::size_t k = from; k < to; ++k) {
        near[k] = in_encoding(near_entry(order[k]->key, dictionary), encoding_);
      }
    }
  });

  std::string field;
  for (std::size_t k = 0; k < order.size(); ++k) {
    entry& e = *order[k];
    if (e.folded_count > 0) e.forms.push_back(form{e.folded, e.folded_count});
    std::sort(e.forms.begin(), e.forms.end(), [](const form& a, const form& b) {
      if (a.count != b.count) return a.count > b.count;
      return a.text < b.text;
    });
    std::uint64_t capitalized = 0;
    for (const form& f : e.forms) {
      if (starts_with_capital(f.text, encoding_)) capitalized += f.count;
    }

    append_number(out, e.count);
    out += '\t';
    out += tsv_field(in_encoding(e.key, encoding_));
    out += '\t';
    field.clear();
    for (const form& f : e.forms) {
      if (!field.empty()) field += ' ';
      field += f.text;
    }
    out += tsv_field(field);
    out += '\t';
    append_number(out, capitalized);
    out += '\t';
    out += tsv_field(near[k]);
    out += '\t';
    field = *e.first_line;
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
  if (word.size() < 4) return "";
  std::string best;
  bool found = false;
  std::string edit;
  auto consider = [&](std::string_view w) {
    if (found && w >= best) return;
    if (dictionary.contains(w, hash_word(w)) == 0) return;
    best = w;
    found = true;
  };
  std::size_t n = word.size();

  // The same word with one letter in another diacritic: the likeliest
  // correction, preferred to every other.
  edit = word;
  for (std::size_t i = 0; i < n; ++i) {
    for (char c : folded_word_chars) {
      if (c == word[i] || base_of(c) != base_of(word[i])) continue;
      edit[i] = c;
      consider(edit);
    }
    edit[i] = word[i];
  }
  if (found) return best;

  // One character deleted.
  for (std::size_t i = 0; i < n; ++i) {
    edit.assign(word.substr(0, i)).append(word.substr(i + 1));
    consider(edit);
  }
  // Two adjacent characters swapped.
  edit = word;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (word[i] == word[i + 1]) continue;
    std::swap(edit[i], edit[i + 1]);
    consider(edit);
    std::swap(edit[i], edit[i + 1]);
  }
  // One character replaced by another, not of the same letter.
  for (std::size_t i = 0; i < n; ++i) {
    for (char c : folded_word_chars) {
      if (base_of(c) == base_of(word[i])) continue;
      edit[i] = c;
      consider(edit);
    }
    edit[i] = word[i];
  }
  // One character inserted.
  edit.assign(word).insert(edit.begin(), ' ');
  for (std::size_t i = 0; i <= n; ++i) {
    // edit is word with a gap at i.
    for (char c : folded_word_chars) {
      edit[i] = c;
      consider(edit);
    }
    if (i < n) edit[i] = word[i];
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
