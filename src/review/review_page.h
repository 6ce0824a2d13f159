// The review page of a corpus (NAME.review.html): one self-contained UTF-8
// HTML file in which a person goes through the candidates, opens their
// contexts, decides on each and exports the decisions as word lists. It
// makes no request of any kind: its style, its script and its data are
// inline, and its Content-Security-Policy forbids every fetch.
//
// The page's HTML, CSS and JavaScript are the files of review/, put
// together at build time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace neocand {

// Everything the review page shows, all strings in UTF-8; a string that is
// not valid UTF-8 is shown with U+FFFD in place of each bad sequence.
struct review_text {
  std::string path, source, date;  // date YYYY-MM-DD
};

struct review_context {
  std::size_t text = 0;           // index into review_data::texts
  std::uint64_t line_number = 0;  // 1-based line of the text
  // The line cut around the occurrence (already clipped by the caller).
  std::string before, form, after;
};

// A reviewer's latest decision on a family, as the record holds it.
struct review_decision {
  std::string reviewer;  // "" for a file that named none
  std::string decision;  // neologism, not-new, typo, name or foreign
  std::string note;
  std::string decided_at;  // ISO 8601 in UTC
};

// One row of the page: a word family (see families.h), named by its head.
struct review_candidate {
  std::string candidate;  // the family's head, folded
  // The family's candidates (folded), the head first when it is one of
  // them; a family of one candidate has just it.
  std::vector<std::string> members;
  // How the head was formed, TYPE:PARTS (see formations.h), or "".
  std::string formation;
  std::uint64_t count = 0, texts = 0, sources = 0;
  std::string first_date, last_date;  // YYYY-MM-DD
  std::vector<std::string> forms;     // written forms, most frequent first
  std::string kind;  // "", "number", "code", "fragment", "foreign", "loan", "name",
                     // "inflection", "variant" or "typo"
  std::string near;  // a dictionary entry one edit away, or ""
  std::vector<review_context> contexts;  // up to ten, from different texts first
  // The record's decisions: each reviewer's latest on the head or any
  // member, by reviewer.
  std::vector<review_decision> decisions;
};

struct review_data {
  std::string corpus;  // NAME, which also keys the decisions in the browser's storage
  std::vector<review_text> texts;
  // The families in the order the page shows them first: the program's
  // order, by spread (sources, then texts, then occurrences).
  std::vector<review_candidate> candidates;
  // The corpus's families after those, which the page does not hold (it
  // says how many; the corpus summary lists them). Written as the data's
  // "left_out" when it is not 0.
  std::uint64_t left_out = 0;
};

// The most families a review page holds unless --review-limit says
// otherwise: the first by spread, which a reviewer goes through first.
// Measured (bench/README.md) on a generated corpus of 1,000,000
// candidates: the whole page is 402 MB, its first rows are painted in
// 7.2 s and its renderer takes 1.7 GB; the first 20,000 make 31 MB,
// painted in 0.7 s with 300 MB.
constexpr std::size_t default_review_limit = 20000;

// The whole page. A context whose text index is out of range is shown
// without its text's path, source and date.
std::string review_page(const review_data& data);

}  // namespace neocand
