/*
 * Groups candidates into families, sums each family over its members and puts the families in
 * order. Candidates are handled by index throughout, so keys, formations and family numbers run
 * parallel to the input vector. Kinds are made before the summing, because a family copies the
 * kind of its shown member. Ordering comes last and renumbers the families, so family_of is filled
 * only afterwards, through the map from old to new places.
 */
#include "corpus_families.h"

#include <algorithm>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "encoding.h"
#include "families.h"
#include "kinds.h"

namespace neocand {

namespace {

// The evidence of a candidate over the corpus, as corpus_tally summed it.
kind_evidence evidence_of(const corpus_candidate& c, std::string_view candidate,
                          std::string_view near, bool inflection) {
  // The candidate and its near entry come as arguments because the caller has converted them with
  // latin1_or_as_is; the rest is copied from c.
  kind_evidence e;
  e.candidate = candidate;
  e.count = c.count;
  e.capitalized = c.capitalized;
  e.capitalized_inside = c.capitalized_inside;
  e.code_like = c.code_like;
  e.foreign = c.foreign;
  e.near = near;
  e.in_capitals = c.in_capitals;
  e.respelled = c.respelled;
  e.before_period = c.before_period;
  e.at_apostrophe = c.at_apostrophe;
  e.portuguese_neighbours = c.portuguese_neighbours;
  e.foreign_neighbours = c.foreign_neighbours;
  e.inflection = inflection;
  return e;
}

// The number of distinct values among the members' lists.
template <class Lists>
std::uint64_t distinct(const std::vector<std::size_t>& members, Lists lists) {
  // For a single member the list's length is the answer, which relies on that list holding no
  // value twice.
  if (members.size() == 1) return lists(members[0]).size();
  std::vector<std::uint32_t> all;
  for (std::size_t m : members) {
    const std::vector<std::uint32_t>& l = lists(m);
    all.insert(all.end(), l.begin(), l.end());
  }
  std::sort(all.begin(), all.end());
  // unique drops only equal neighbours, hence the sort: lists 1, 3 and 3, 4 become 1, 3, 3, 4 and
  // count as 3.
  return static_cast<std::uint64_t>(std::unique(all.begin(), all.end()) - all.begin());
}

}  // namespace

// Overwrites kind in the candidates passed in and leaves their order alone, so the indices in the
// result refer to the caller's vector.
corpus_families group_families(std::vector<corpus_candidate>& candidates, const word_set& lists,
                               shared_formations& formations) {
  std::vector<std::string> keys;
  keys.reserve(candidates.size());
  for (const corpus_candidate& c : candidates) keys.push_back(latin1_or_as_is(c.candidate));
  // The views, and later the keys of candidate_of, point into the strings of keys, which must stay
  // unchanged until the function is done.
  std::vector<std::string_view> views(keys.begin(), keys.end());
  word_families found = find_families(views, lists);
  std::vector<std::string> formed = formations.formations_of(views);

  corpus_families out;
  out.formations.reserve(candidates.size());
  for (const std::string& f : formed) out.formations.push_back(to_utf8(f, text_encoding::latin1));
  // Each candidate's kind, with its family's head.
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    corpus_candidate& c = candidates[k];
    std::string near = latin1_or_as_is(c.near);
    c.kind = kind_of(evidence_of(c, keys[k], near, found.head_listed[found.family[k]]));
  }

  std::vector<std::vector<std::size_t>> members(found.heads.size());
  for (std::size_t k = 0; k < candidates.size(); ++k) members[found.family[k]].push_back(k);
  std::unordered_map<std::string_view, std::size_t> candidate_of;
  // emplace keeps the first index when two candidates have the same key.
  for (std::size_t k = 0; k < keys.size(); ++k) candidate_of.emplace(keys[k], k);
  out.families.reserve(found.heads.size());
  for (std::size_t f = 0; f < found.heads.size(); ++f) {
    corpus_family& family = out.families.emplace_back();
    std::vector<std::size_t>& m = members[f];
    auto head = candidate_of.find(found.heads[f]);
    // Finding the head among the candidates isn't enough: it must also have been put in this
    // family, or it can't lead the members or be shown.
    bool head_is_member = head != candidate_of.end() && found.family[head->second] == f;
    // The head as the record names it, when it is a candidate.
    family.family = head_is_member ? candidates[head->second].candidate
                                   : to_utf8(found.heads[f], text_encoding::latin1);
    family.head_listed = found.head_listed[f];
    // The head sorts before all others, and the rest compare by their UTF-8 text.
    std::sort(m.begin(), m.end(), [&](std::size_t a, std::size_t b) {
      bool ha = head_is_member && a == head->second;
      bool hb = head_is_member && b == head->second;
      if (ha != hb) return ha;
      return candidates[a].candidate < candidates[b].candidate;
    });
    family.members = m;
    // Without a head among the members, the first one is only a starting point, which the loop
    // below replaces by a more frequent one. Each family needs at least one member here.
    family.shown = head_is_member ? head->second : m[0];
    std::unordered_map<std::string, std::uint64_t> forms;
    const corpus_candidate* first = nullptr;
    for (std::size_t k : m) {
      const corpus_candidate& c = candidates[k];
      family.count += c.count;
      family.capitalized += c.capitalized;
      if (!head_is_member && (c.count > candidates[family.shown].count ||
                              (c.count == candidates[family.shown].count &&
                               c.candidate < candidates[family.shown].candidate))) {
        family.shown = k;
      }
      for (std::size_t i = 0; i < c.forms.size(); ++i) {
        // A form with no matching count still enters the map, with 0 added, so it is listed after
        // the counted ones.
        forms[c.forms[i]] += i < c.form_counts.size() ? c.form_counts[i] : 0;
      }
      // Compares date, then path, then line number; on a full tie the member met first stays.
      if (first == nullptr ||
          std::tie(c.first_date, c.first_path, c.first_line_number) <
              std::tie(first->first_date, first->first_path, first->first_line_number)) {
        first = &c;
      }
      // Dates compare as text, so the latest is the greatest in byte order.
      if (family.last_date.empty() || c.last_date > family.last_date)
        family.last_date = c.last_date;
    }
    // Texts and sources can't be added up like the counts: two members in one text would count it
    // twice.
    family.texts = distinct(
        m, [&](std::size_t k) -> const auto& { return candidates[k].in_texts; });
    family.sources = distinct(
        m, [&](std::size_t k) -> const auto& { return candidates[k].in_sources; });
    if (m.size() == 1) {
      family.forms = candidates[m[0]].forms;
    } else {
      std::vector<std::pair<std::string, std::uint64_t>> sorted(forms.begin(), forms.end());
      // The map yields its forms in no set order, so ties need the comparison by form to give the
      // same list each time.
      std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
      });
      for (auto& s : sorted) family.forms.push_back(std::move(s.first));
    }
    // Read after the loop, when shown is settled; its kind was already made again above.
    const corpus_candidate& shown = candidates[family.shown];
    family.near = shown.near;
    family.kind = shown.kind;
    family.formation = out.formations[family.shown];
    family.first_date = first->first_date;
    family.first_path = first->first_path;
    family.first_line_number = first->first_line_number;
    family.first_line = first->first_line;
  }

  // By spread.
  std::vector<std::size_t> order(out.families.size());
  for (std::size_t f = 0; f < order.size(); ++f) order[f] = f;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const corpus_family& x = out.families[a];
    const corpus_family& y = out.families[b];
    // x and y are swapped for the three numbers, which puts larger ones first, but not for the
    // name, which stays ascending: 3 sources come before 2, and on equal numbers "a" before "b".
    return std::tie(y.sources, y.texts, y.count, x.family) <
           std::tie(x.sources, x.texts, x.count, y.family);
  });
  // The inverse of order: if order is 2, 0, 1, then old family 2 gets place 0, family 0 place 1
  // and family 1 place 2.
  std::vector<std::size_t> place(order.size());
  std::vector<corpus_family> sorted;
  sorted.reserve(order.size());
  for (std::size_t k = 0; k < order.size(); ++k) {
    place[order[k]] = k;
    // Moving empties the old entries, so it has to wait until the sort, which compares them
    // through out.families, is over.
    sorted.push_back(std::move(out.families[order[k]]));
  }
  out.families = std::move(sorted);
  out.family_of.resize(candidates.size());
  // found.family still holds the numbers from before the sort; place turns them into indices of
  // the sorted vector.
  for (std::size_t k = 0; k < candidates.size(); ++k) out.family_of[k] = place[found.family[k]];
  return out;
}

}  // namespace neocand
