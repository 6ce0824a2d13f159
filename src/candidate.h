// One candidate occurrence, as the scan hands it on to the reports and the
// summary.
#pragma once

#include <cstdint>
#include <string_view>

#include "report_lines.h"

namespace neocand {

// Where it stands (for the reports), its folded Latin-1 form and that
// form's hash, and whether it is the first occurrence of that form the
// scanning thread met.
struct candidate {
  occurrence where;
  std::string_view key;
  std::uint64_t hash;
  bool first_here;
};

}  // namespace neocand
