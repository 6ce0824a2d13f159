// A corpus's candidates summed over its texts: the rows of a record's
// texts, then of its attestations, handed over as they are read, and each
// candidate's totals, forms, first and last attestation and kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kinds.h"
#include "record.h"

namespace neocand {

// One attestation as the record holds it (UTF-8).
struct attestation_row {
  std::string_view candidate;
  std::string_view path;
  std::uint64_t count = 0;
  std::uint64_t capitalized = 0;
  std::uint64_t capitalized_inside = 0;
  std::uint64_t code_like = 0;
  std::uint64_t in_capitals = 0;
  bool foreign = false;
  bool respelled = false;
  std::string_view forms;        // separated by spaces
  std::string_view form_counts;  // the same
  std::string_view near;
  std::uint64_t first_line_number = 0;
  std::string_view first_line;
  std::uint64_t before_period = 0;
  std::uint64_t at_apostrophe = 0;
  std::uint64_t portuguese_neighbours = 0;
  std::uint64_t foreign_neighbours = 0;
};

class corpus_tally {
 public:
  // Every text first; an attestation of a text not added is left out.
  void add_text(std::string_view path, std::string_view source, std::string_view date);
  void add(const attestation_row& a);
  // The candidates, the most frequent first (ties by candidate in byte
  // order), each of the kind that kind_of gives its evidence summed over
  // its texts (add_evidence) with the near entry of its latest text,
  // without contexts.
  std::vector<corpus_candidate> finish();

 private:
  struct text_row {
    std::uint32_t number;  // the text's
    std::uint32_t source;  // the source's number
    std::string dated;     // date || path, which orders by date, then path
  };
  struct tally {
    corpus_candidate c;
    kind_evidence evidence;  // summed, without its candidate and near entry
    std::unordered_map<std::string, std::uint64_t> forms;
    std::string first_at, last_at;
  };
  std::unordered_map<std::string, text_row> texts_;
  std::unordered_map<std::string, std::uint32_t> sources_;
  std::vector<tally> all_;
  std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace neocand
