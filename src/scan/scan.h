// The scan of the text for candidate neologisms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "candidate.h"
#include "composition.h"
#include "encoding.h"
#include "form_table.h"
#include "report_lines.h"
#include "word_hash.h"
#include "word_marks.h"
#include "word_rules.h"
#include "word_set.h"

namespace neocand {

class hunspell_check;
class input_file;
class report_files;

// Candidate occurrences in the texts read, and distinct candidates among
// them by folded form; read_texts adds to them.
extern std::int64_t nroneo;
extern std::int64_t nrodif;

// What the scan of one text found.
struct text_counts {
  std::int64_t occurrences = 0;
  std::int64_t distinct = 0;
};

// How a text is scanned: on how many threads, with a progress dot every
// 100 lines or none, and with which exclusion filter (with `compounds`,
// that of --compounds: excluded_keeping_compounds).
struct scan_settings {
  unsigned threads = 1;
  bool dots = true;
  bool compounds = false;
};

// What one thread of the scan owns: a folded copy of the line, caches of
// the dictionary's answers, its distinct candidates and its count, and
// when asked for, the written forms of its candidates. Nothing in it is
// shared, so scanners on several threads never meet.
class scanner {
 public:
  // With `number_forms`, the written forms of the candidates are numbered
  // (candidate::form) and counted (forms()). With `compounds`, the
  // exclusion filter is excluded_keeping_compounds instead of
  // contem_pronome_outros.
  scanner(const word_set& dictionary, text_encoding encoding, bool number_forms = false,
          bool compounds = false)
      : dictionary_(dictionary),
        encoding_(encoding),
        number_forms_(number_forms),
        compounds_(compounds) {}

  // Cuts one line (without its line feed) into tokens and hands each
  // candidate occurrence to `sink.add(candidate)`: a token whose folded
  // form no dictionary holds and that the exclusion filter keeps. In a
  // UTF-8 line, letters with combining marks are read composed (see
  // composition.h): the token handed on is the composed form, and its
  // place the place of the bytes it was read from.
  template <class Sink>
  void scan_line(std::string_view line, Sink& sink) {
    if (encoding_ == text_encoding::utf8) {
      if (may_hold_marks(line.data(), line.size())) {
        compose_line(line, composed_);
        scan<true, true>(composed_.text, line, sink);
      } else {
        scan<true, false>(line, line, sink);
      }
    } else {
      scan<false, false>(line, line, sink);
    }
  }

  std::int64_t occurrences() const { return occurrences_; }
  // Bytes of the copies of the line it keeps.
  std::size_t buffer_bytes() const { return folded_.capacity() + key_.capacity(); }
  // Whether a Latin-1 line held what may be UTF-8 (see fold_and_mark).
  bool maybe_utf8() const { return maybe_utf8_; }
  // The folded Latin-1 forms of this scanner's candidates.
  const word_set& distinct() const { return distinct_; }
  // The written forms of its candidates in Latin-1, numbered as
  // candidate::form numbers them, each counted once per occurrence; empty
  // unless the forms are numbered.
  const form_table& forms() const { return forms_; }

 private:
  // Scans `text`, which is `line` itself or, with `composed`, its composed
  // form (composed_.from maps its offsets to the line's).
  template <bool utf8, bool composed, class Sink>
  void scan(std::string_view text, std::string_view line, Sink& sink) {
    const char* bytes = text.data();
    std::size_t n = text.size();
    if (folded_.size() < n) folded_.resize(n);
    if (utf8 && key_.size() < n) key_.resize(n);
    char* folded = folded_.data();
    int plain = -1;  // whether the line needs no escaping, once known
    auto candidate_at = [&](std::size_t start, std::size_t end) __attribute__((always_inline)) {
      std::string_view folded_token(folded + start, end - start);
      std::string_view key = folded_token;
      if constexpr (utf8) {
        // A token is made of word characters, all of them in Latin-1: ASCII
        // bytes, or C2/C3 and a continuation byte.
        if (has_high_byte(folded_token.data(), folded_token.size())) {
          key = std::string_view(key_.data(), to_latin1(folded_token, key_.data()));
        }
      }
      std::uint64_t hash = hash_word(key);
      if (dictionary_.contains(key, hash)) return;
      std::string_view token(bytes + start, end - start);
      if (compounds_ ? excluded_keeping_compounds(token) : contem_pronome_outros(token)) return;
      ++occurrences_;
      bool first = distinct_.insert(key, hash) == 1;
      std::uint32_t form = 0;
      if (number_forms_) form = form_of<utf8>(token, folded_token, key, hash);
      if (plain < 0) plain = is_plain_line(line);
      std::size_t from = start;
      std::size_t to = end;
      if constexpr (composed) {
        from = composed_.from[start];
        to = composed_.from[end];
      }
      sink.add(candidate{occurrence{token, folded_token, line, from, to, plain == 1}, key, hash,
                         first, form});
    };
    // 64 bytes at a time: a mask of the word bytes, from which the places
    // where tokens start and end follow without a branch per byte
    // (measured: the scan without candidates went from 1.07 s to 0.90 s).
    std::size_t start = 0;
    std::uint64_t in_word = 0;  // 1 when the previous byte was a word byte
    utf8_carry carry;
    for (std::size_t base = 0; base < n; base += 64) {
      std::size_t count = n - base < 64 ? n - base : 64;
      std::uint64_t mask;
      if constexpr (utf8) {
        mask = fold_and_mark_utf8(bytes + base, folded + base, count, n - base, carry);
      } else {
        mask = fold_and_mark(bytes + base, folded + base, count, n - base, maybe_utf8_);
      }
      std::uint64_t before = (mask << 1) | in_word;
      std::uint64_t edges = (mask & ~before) | (~mask & before);
      if (count < 64) edges &= (std::uint64_t{1} << count) - 1;
      while (edges != 0) {
        std::size_t at = base + static_cast<std::size_t>(__builtin_ctzll(edges));
        if (mask >> (at - base) & 1) {
          start = at;
        } else {
          candidate_at(start, at);
        }
        edges &= edges - 1;
      }
      in_word = count == 64 ? mask >> 63 : mask >> (count - 1) & 1;
    }
    // The line's end ends its last token.
    if (in_word) candidate_at(start, n);
  }

  // The Latin-1 form of a UTF-8 token, written to `out`; its size.
  static std::size_t to_latin1(std::string_view token, char* out) {
    std::size_t size = 0;
    for (std::size_t k = 0; k < token.size(); ++k) {
      unsigned char c = static_cast<unsigned char>(token[k]);
      if (c < 0x80) {
        out[size++] = static_cast<char>(c);
      } else {
        unsigned char d = static_cast<unsigned char>(token[++k]);
        out[size++] = latin1_of_pair(c, d);
      }
    }
    return size;
  }

  // The number of the written form of a candidate whose folded form is
  // `key`, now counted once more. Most tokens are written as they fold,
  // and their key and its hash serve.
  template <bool utf8>
  std::uint32_t form_of(std::string_view token, std::string_view folded, std::string_view key,
                        std::uint64_t hash) {
    std::uint32_t k;
    if (same_word(token, folded)) {
      k = forms_.find_or_add(key, hash);
    } else {
      std::string_view written = token;
      if constexpr (utf8) {
        if (written_.size() < token.size()) written_.resize(token.size());
        written = std::string_view(written_.data(), to_latin1(token, written_.data()));
      }
      k = forms_.find_or_add(written, hash_word(written));
    }
    ++forms_.count(k);
    return k;
  }

  word_lookup dictionary_;
  text_encoding encoding_;
  bool number_forms_;
  bool compounds_;
  word_set distinct_;
  form_table forms_;
  composed_line composed_;
  std::string folded_;
  std::string key_;
  std::string written_;
  std::int64_t occurrences_ = 0;
  bool maybe_utf8_ = false;
};

// Scans the text `in`, handing its candidates to the reports (and to
// `summary`, when given), which hold them until they are
// written; adds to nroneo and nrodif. The exclusion filter is the one
// `settings` name. With `hunspell`, an occurrence whose
// written form a hunspell dictionary accepts is no candidate. Prints a
// progress dot every 100 lines when asked; blank lines are neither scanned
// nor counted, and the leading spaces of every line but the first are
// dropped. The text is cut into chunks that the threads scan side by side.
// Texts may be read on several threads at once.
text_counts read_texts(const input_file& in, report_files& reports, candidate_sink* summary,
                       hunspell_check* hunspell, const scan_settings& settings);

}  // namespace neocand
