/*
 * Sums attestation rows into one tally per candidate and turns the tallies into a ranked list.
 * Texts have to be added before their attestations, since a row whose path is not known yet is
 * dropped. Tallies lie in all_ in the order their candidates first appear, and index_ holds
 * positions in it, which stay right when the vector grows. The kind and the order of the forms
 * depend on the whole sum, so they wait for finish, which empties the tallies.
 */
#include "corpus_tally.h"

#include <algorithm>
#include <utility>

#include "encoding.h"
#include "kinds.h"

namespace neocand {

void corpus_tally::add_text(std::string_view path, std::string_view source, std::string_view date) {
  // The size is taken before the insertion: a new source gets the next number, from 0, and a known
  // one keeps its own.
  std::uint32_t number =
      sources_.emplace(std::string(source), static_cast<std::uint32_t>(sources_.size()))
          .first->second;
  std::string dated(date);
  dated += path;
  // A path added twice keeps its first row, as emplace does not overwrite.
  texts_.emplace(std::string(path),
                 text_row{static_cast<std::uint32_t>(texts_.size()), number, std::move(dated)});
}

void corpus_tally::add(const attestation_row& a) {
  auto text = texts_.find(std::string(a.path));
  if (text == texts_.end()) return;
  const std::string& dated = text->second.dated;
  // The position is the one a new tally would take; for a known candidate the emplace changes
  // nothing and gives the old position.
  auto [at, added] = index_.emplace(std::string(a.candidate), all_.size());
  if (added) all_.emplace_back().c.candidate = a.candidate;
  tally& t = all_[at->second];
  corpus_candidate& k = t.c;
  kind_evidence in_text;
  in_text.count = a.count;
  in_text.capitalized = a.capitalized;
  in_text.capitalized_inside = a.capitalized_inside;
  in_text.code_like = a.code_like;
  in_text.in_capitals = a.in_capitals;
  in_text.foreign = a.foreign;
  in_text.respelled = a.respelled;
  in_text.before_period = a.before_period;
  in_text.at_apostrophe = a.at_apostrophe;
  in_text.portuguese_neighbours = a.portuguese_neighbours;
  in_text.foreign_neighbours = a.foreign_neighbours;
  add_evidence(t.evidence, in_text);
  // A text's attestations have one candidate each, so the text is new.
  k.in_texts.push_back(text->second.number);
  if (std::find(k.in_sources.begin(), k.in_sources.end(), text->second.source) ==
      k.in_sources.end()) {
    k.in_sources.push_back(text->second.source);
  }
  // The forms with their counts, both separated by spaces.
  std::string_view forms = a.forms;
  std::string_view counts = a.form_counts;
  while (!forms.empty()) {
    std::size_t f = forms.find(' ');
    std::size_t n = counts.find(' ');
    std::uint64_t count = 0;
    // No check for other characters: the counts must be plain digits. "12 3" gives 1 * 10 + 2 =
    // 12, then 3 on the next pass; a form left without a count adds 0.
    for (char d : counts.substr(0, n)) count = count * 10 + static_cast<std::uint64_t>(d - '0');
    t.forms[std::string(forms.substr(0, f))] += count;
    forms = f == std::string_view::npos ? std::string_view() : forms.substr(f + 1);
    counts = n == std::string_view::npos ? std::string_view() : counts.substr(n + 1);
  }
  std::string_view date = std::string_view(dated).substr(0, 10);
  // Equal dates fall back to the path, so the outcome does not depend on the order of the rows.
  if (added || dated < t.first_at) {
    t.first_at = dated;
    k.first_date = date;
    k.first_path = a.path;
    k.first_line_number = a.first_line_number;
    k.first_line = a.first_line;
  }
  if (added || dated > t.last_at) {
    t.last_at = dated;
    k.last_date = date;
    k.near = a.near;
  }
}

std::vector<corpus_candidate> corpus_tally::finish() {
  std::vector<corpus_candidate> result;
  result.reserve(all_.size());
  for (tally& t : all_) {
    corpus_candidate& k = t.c;
    k.texts = k.in_texts.size();
    k.sources = k.in_sources.size();
    std::vector<std::pair<std::string, std::uint64_t>> forms(t.forms.begin(), t.forms.end());
    std::sort(forms.begin(), forms.end(), [](const auto& a, const auto& b) {
      return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    for (auto& f : forms) {
      k.forms.push_back(std::move(f.first));
      k.form_counts.push_back(f.second);
    }
    // The near entry may change with each later text, so the kind can be settled only now.
    std::string candidate = latin1_or_as_is(k.candidate);
    std::string near = latin1_or_as_is(k.near);
    kind_evidence& evidence = t.evidence;
    evidence.candidate = candidate;
    evidence.near = near;
    k.kind = kind_of(evidence);
    k.count = evidence.count;
    k.capitalized = evidence.capitalized;
    k.capitalized_inside = evidence.capitalized_inside;
    k.code_like = evidence.code_like;
    k.in_capitals = evidence.in_capitals;
    k.foreign = evidence.foreign;
    k.respelled = evidence.respelled;
    k.before_period = evidence.before_period;
    k.at_apostrophe = evidence.at_apostrophe;
    k.portuguese_neighbours = evidence.portuguese_neighbours;
    k.foreign_neighbours = evidence.foreign_neighbours;
    result.push_back(std::move(k));
  }
  std::sort(result.begin(), result.end(), [](const corpus_candidate& a, const corpus_candidate& b) {
    return a.count != b.count ? a.count > b.count : a.candidate < b.candidate;
  });
  // Their candidates were moved out above, so the tallies must not be used again.
  all_.clear();
  index_.clear();
  return result;
}

}  // namespace neocand
