#include "summary.h"

#include "scan.h"

namespace neocand {

struct summary_part::tally {};

summary_part::summary_part(text_encoding) : tally_(std::make_unique<tally>()) {}
summary_part::~summary_part() = default;
void summary_part::add(const candidate&, std::size_t, std::uint64_t) {}

summary_builder::summary_builder() = default;
summary_builder::~summary_builder() = default;

void summary_builder::begin(text_encoding encoding, unsigned parts) {
  encoding_ = encoding;
  for (unsigned k = 0; k < parts; ++k) parts_.push_back(std::make_unique<summary_part>(encoding));
}

std::string summary_builder::render(const word_set&, unsigned) {
  return "count\tcandidate\tforms\tcapitalized\tnear\tfirst_line\n";
}

std::string near_entry(std::string_view, const word_set&) {
  return "";
}

std::string tsv_field(std::string_view field) {
  return std::string(field);
}

}  // namespace neocand
