// One candidate occurrence, as the scan hands it on to the reports and the
// summary.
#pragma once

#include <cstdint>
#include <string_view>

#include "report_lines.h"

namespace neocand {

// Where it stands (for the reports), its folded Latin-1 form and that
// form's hash, whether it is the first occurrence of that form the
// scanning thread met, and, when the scanner numbers them, the number of
// its written form: the scanning thread's written forms are numbered from
// 0 in the order it met them.
struct candidate {
  occurrence where;
  std::string_view key;
  std::uint64_t hash;
  bool first_here;
  std::uint32_t form = 0;
};

}  // namespace neocand
